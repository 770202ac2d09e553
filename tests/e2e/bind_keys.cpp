// Gives keysyms keys of their own in the X server's keyboard map, as a keyboard that has those
// letters does, before a program starts: a typing tool that finds a keysym without a key binds it
// to a spare key for that moment only, and a program that reads the changed map late, as one does
// on a busy machine, gets no letter or another one.
// Usage: bind_keys <keysym>[,<shifted keysym>]...
#include <X11/Xlib.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The keysyms of one key, by shift level, from names such as "Cyrillic_io,Cyrillic_IO".
bool parseLevels(const char *argument, std::vector<KeySym> &levels)
{
    std::istringstream names(argument);
    std::string name;
    while (std::getline(names, name, ',')) {
        const KeySym keysym = XStringToKeysym(name.c_str());
        if (keysym == NoSymbol) {
            std::fprintf(stderr, "unknown keysym: %s\n", name.c_str());
            return false;
        }
        levels.push_back(keysym);
    }
    return !levels.empty();
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <keysym>[,<shifted keysym>]...\n", argv[0]);
        return 2;
    }
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "cannot open display\n");
        return 1;
    }
    int firstKeycode = 0;
    int lastKeycode = 0;
    XDisplayKeycodes(display, &firstKeycode, &lastKeycode);
    int perKeycode = 0;
    KeySym *map = XGetKeyboardMapping(display, KeyCode(firstKeycode),
                                      lastKeycode - firstKeycode + 1, &perKeycode);
    const auto isSpare = [&](int keycode) {
        for (int level = 0; level < perKeycode; ++level) {
            if (map[(keycode - firstKeycode) * perKeycode + level] != NoSymbol)
                return false;
        }
        return true;
    };
    int status = 0;
    int keycode = lastKeycode;
    for (int argument = 1; argument < argc && status == 0; ++argument) {
        std::vector<KeySym> levels;
        if (!parseLevels(argv[argument], levels)) {
            status = 2;
            break;
        }
        while (keycode >= firstKeycode && !isSpare(keycode))
            --keycode;
        if (keycode < firstKeycode) {
            std::fprintf(stderr, "no spare key left for %s\n", argv[argument]);
            status = 1;
            break;
        }
        XChangeKeyboardMapping(display, keycode, int(levels.size()), levels.data(), 1);
        --keycode;
    }
    XFree(map);
    XSync(display, False);
    XCloseDisplay(display);
    return status;
}
