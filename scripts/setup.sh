# Shared set-up of run.sh and test.sh: install what the build needs, then configure and build.
# Sourced, not run: the caller chooses the build folder and the CMake options.

scrivlo_packages=(
    cmake g++ make pkg-config clang-format git
    qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-translations-l10n libgl-dev
    libx11-dev libxtst-dev libxdamage-dev xvfb xauth xdotool xclip x11-utils
    qt6-wayland libwayland-dev sway wtype grim wl-clipboard
    dbus dbus-x11 at-spi2-core python3-dbus python3-gi ibus orca
    fonts-liberation fonts-dejavu-core
    desktop-file-utils dpkg-dev file lintian appstream
    locales libicu-dev
)

scrivlo_install_packages() {
    local missing=()
    local package
    for package in "${scrivlo_packages[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    echo "Installing missing packages: ${missing[*]}"
    local apt=(env DEBIAN_FRONTEND=noninteractive apt-get)
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1; then
            apt=(sudo "${apt[@]}")
        else
            echo "error: these packages are missing and neither root nor sudo is available:" >&2
            echo "       ${missing[*]}" >&2
            echo "       install them with your package manager, then run this again." >&2
            return 1
        fi
    fi
    "${apt[@]}" update -qq || return 1
    "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}" || return 1
}

# scrivlo_build <build-folder> [cmake options...] [-- targets...]
# Options given are applied to a folder configured before, too (a build/ that run.sh configured
# gets the warnings as errors of test.sh); without targets it builds everything.
scrivlo_build() {
    local folder=$1
    shift
    local options=()
    while [ $# -gt 0 ] && [ "$1" != -- ]; do
        options+=("$1")
        shift
    done
    [ $# -eq 0 ] || shift
    local targets=()
    [ $# -eq 0 ] || targets=(--target "$@")
    if [ ! -f "$folder/CMakeCache.txt" ]; then
        cmake -S . -B "$folder" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" || return 1
    elif [ ${#options[@]} -gt 0 ]; then
        cmake -S . -B "$folder" "${options[@]}" >/dev/null || return 1
    fi
    cmake --build "$folder" --parallel "$(nproc)" "${targets[@]}"
}
