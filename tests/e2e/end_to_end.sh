#!/usr/bin/env bash
# Starts the built program in a desktop session of its own (in_fresh_session.sh --x11 or
# --wayland), waits for its main window, uses it in the given way and checks that it exits with
# code 0, writes no file but the one it was told to in its working folder, leaves the session's
# home as it found it, down to its folders, and leaves nothing in its temporary folder. On Wayland
# it also checks that the window's app id names the program's desktop entry.
# Usage: end_to_end.sh <scrivlo>
#        <wm_close, with drag_peer, screen_ink and wayland_pointer beside it>
#        <way: wm-close | escape | save-as | dialogs | disk-full | fifo | out-of-memory | menus |
#              tool-bar | about | workspace | clipboard | files | accessible | drag-drop |
#              drag-scroll | drag-out | drag-in | drag-own | compose | preedit | name-latin1 |
#              name-cp1251>
#   wm-close  the window manager's close request
#   escape    text typed into the first document, then Esc
#   save-as   two lines typed, Ctrl+S, a name typed into the Save As dialog, Return, then Esc
#   dialogs   a line typed and saved through the Save As dialog, a file opened through the Open
#             dialog, a line typed into it and saved under the name the Save As dialog shows, then
#             Esc: the home holds what it held before, down to its folders, as after every way
#   disk-full as save-as, with 4 kB of pasted text and a file-size limit of 1 kB: the error box
#             shows, the program lives on and no file is left; Esc in the box ends the program
#   fifo      as disk-full, with 100 kB of pasted text saved onto a FIFO whose reader would take
#             one byte and go: the error box shows, the program lives on, the reader got no writer
#   out-of-memory  text typed into the first document, then Open of a 3 GB file under an
#             address-space limit of 2 GiB: the error box says "Out of memory." to a screen reader,
#             the program lives on, and Save As writes the typed text; skipped under the
#             sanitizers, which keep their own memory
#   menus     a click on Файл shows its menu to a screen reader; typing goes on in the editor
#             after it is closed with Esc and after F10 Esc; F10 Right Left Down shows Файл's menu,
#             Сохранить как... is chosen in it with the arrow keys, the text saved and checked,
#             then Esc
#   tool-bar  the pointer resting on the tool button Новый shows its hint, and a click on it opens
#             a second document window, as a screen reader reads them; then Esc
#   about     О... chosen in Помощь by F10, Left, Down and Return: in the About dialog Ctrl+N opens
#             a second document window, and Esc ends the program
#   workspace text typed, Ctrl+N and text typed twice; the close box of the third document window
#             closes it; a click on the first one's title brings it forward, text typed goes on in
#             it and it is saved; then Esc
#   clipboard text copied in another program pasted with Ctrl+V and a line typed after it; the
#             first line marked: another program pastes it as the primary selection, and after
#             Ctrl+C from the clipboard; pasted again at the end, the text saved, then Esc
#   files     started with files, a FIFO among them, and an option of the toolkit: the error box
#             says the FIFO cannot be opened; the last file, named like a toolkit option after
#             "--", is the active document, text is added to it and it is saved as <name>.txt;
#             the files stay
#   accessible  two lines typed: a screen reader finds one editable text, multi-line, with that
#             text and the caret after it; its insert at the start leaves the caret after the text
#   drag-drop two lines typed, a word of the first double-clicked and dragged with the mouse into
#             the second: it moves there, the caret after it; a letter typed, two undos take back
#             the letter and the move; a letter typed at the end, the text saved, then Esc
#   drag-scroll  started with a file of 200 lines: the first word double-clicked and dragged
#             with the mouse near the view's bottom edge and held there: the view scrolls, and
#             the word is dropped on a line below those first shown; then Esc
#   drag-out  two lines put in, a stretch across their line break marked and dragged into another
#             program with Ctrl held: it gets the plain text and the stretch stays; dropped where
#             no program takes it: it stays; dragged into the other program without Ctrl: it gets
#             it again and the stretch goes; one undo brings it back, the text is saved, then Esc
#   drag-in   a line pasted, plain text of Latin and Cyrillic letters and a CR LF dragged into it
#             from another program: it lands where dropped, with one line break, and typing goes on
#             after it; the text is saved, then Esc
#   drag-own  started with a file of a lone CR and a byte the code page cannot decode: all of it
#             marked and dragged with Ctrl held into another program, which gets it as plain text;
#             then dragged into a second instance of the program beside it, which saves it byte
#             for byte; Esc in each
#   compose   through the toolkit's compose-key input method, dead keys and Multi_key sequences
#             typed with Cyrillic letters; the text is saved, then Esc
#   preedit   through an ibus input method, a sequence of dead keys shown in place while it is
#             composed, without entering the text, then its letter and a Multi_key sequence
#             committed; dead keys again and a click at the start: they are entered as shown and
#             a letter typed lands at the start; the text is saved, then Esc; skipped where ibus
#             is not installed
#   name-latin1  started, in a UTF-8 locale, with a file whose name is in Latin-1: its window is
#             titled with the file's full path, as a screen reader reads it; text is added to it
#             and it is saved through the Save As dialog, which starts on its name; the file of
#             that name holds it and no other file is made
#   name-cp1251  the same in ru_RU.CP1251, made by localedef, with a Cyrillic name in windows-1251
set -euo pipefail
program=$(realpath "$1")
wm_close=$(realpath "$2")
tools=$(dirname "$wm_close")
way=$3
reader=$(dirname "$(realpath "$0")")/desktop_reader.py

# Whatever lies in the home before the start would hide what the program writes there.
[ -z "$(ls -A "$HOME")" ] ||
    { echo "FAIL: the home $HOME is not empty; run this in in_fresh_session.sh"; exit 1; }
home_listing() { (cd "$HOME" && find . | LC_ALL=C sort); }
homeBefore=$(home_listing)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/folder" "$work/tmp"
unset QT_QPA_PLATFORM

# grep reads to the end: one that stops at the first match can leave ldd to die writing the
# rest, and the pipe then fails the check.
if [ "$way" = out-of-memory ] && ldd "$program" | grep libasan >/dev/null; then
    echo "SKIP: the address sanitizer ends the process when memory runs out"
    exit 77
fi
if [ "$way" = preedit ] && ! command -v ibus-daemon >/dev/null; then
    echo "SKIP: ibus-daemon is not installed (scripts/setup.sh installs the package ibus)"
    exit 77
fi

limit=unlimited
addressSpace=unlimited
pasted=4096
name=full
arguments=
# The document window's title that a screen reader reads.
caption=
# The compose tables and the code page that the saved bytes are read in follow the locale.
locale=${LC_ALL:-}
inputMethod=
fileMenu='Файл|Новый|Открыть|Сохранить как...||Выход'
case "$way" in
    clipboard | drag-out | drag-in) locale=C.UTF-8 ;;
    dialogs) printf 'first\r\n' >"$work/folder/first.txt" ;;
    drag-own)
        locale=C.UTF-8
        printf 'a\rb\377c' >"$work/folder/odd.txt"
        arguments=odd.txt ;;
    drag-scroll)
        for line in $(seq 0 199); do printf 'line %03d\r\n' $line; done >"$work/lines.txt"
        cp "$work/lines.txt" "$work/folder/lines.txt"
        arguments=lines.txt ;;
    compose) locale=C.UTF-8 inputMethod=compose ;;
    name-latin1)
        locale=C.UTF-8
        arguments=$(printf 'caf\351.txt')
        caption="$work/folder/caf?.txt"
        printf 'old\r\n' >"$work/folder/$arguments" ;;
    name-cp1251)
        locale=ru_RU.CP1251
        arguments=$(printf '\317\360\350\342\345\362.txt')
        caption="$work/folder/Привет.txt"
        printf 'old\r\n' >"$work/folder/$arguments"
        mkdir "$work/locales"
        # localedef exits with 1 when it only has warnings; whether the locale is there decides.
        localedef -i ru_RU -f CP1251 "$work/locales/$locale" >/dev/null 2>&1 || true
        [ -d "$work/locales/$locale" ] || { echo "SKIP: localedef could not make $locale"; exit 77; }
        export LOCPATH=$work/locales ;;
    preedit) locale=C.UTF-8 inputMethod=ibus ;;
    disk-full) limit=1 ;;
    fifo) pasted=100000 name=pipe ;;
    out-of-memory) addressSpace=$((2 * 1024 * 1024 * 1024)) ;;
    files)
        printf 'first\r\n' >"$work/folder/first.txt"
        printf 'reversed\r\n' >"$work/folder/-reverse"
        mkfifo "$work/folder/pipe"
        arguments='-style Fusion first.txt pipe -- missing.txt -reverse' ;;
esac
cat > "$work/session.sh" <<SESSION
set -euo pipefail
deskTools=$tools
source "$(dirname "$(realpath "$0")")/desk.sh"
desk_plug_in "$tools/wayland_pointer"
# The error box is read as a screen reader reads it, from the accessibility bus, which has to be
# running when the program starts.
case "$way" in
    out-of-memory|menus|tool-bar|about|workspace|files|accessible|drag-drop|drag-scroll|\
        drag-out|drag-in|drag-own|preedit|name-latin1|name-cp1251)
        "$reader" bus ;;
esac
# What <command...> prints once it is the <expected> text (a minute at most), after <label>.
read_until() {
    local label=\$1 expected=\$2
    shift 2
    shown=
    for attempt in \$(seq 300); do
        shown=\$("\$@" 2>/dev/null) || true
        [ "\$shown" = "\$expected" ] && break
        sleep 0.2
    done
    echo "\$label: \$shown"
}
# The text of the error box, and the menu shown, as a screen reader reads them.
error_box_text() { read_until "error box" "\$1" "$reader" alert; }
menu_shown() { read_until "menu shown" "\$1" "$reader" menu; }
cd "$work/folder"
ulimit -f $limit
inputMethodServer=
if [ "$way" = preedit ]; then
    # A session's input method server, without a panel or settings of its own, typing through
    # its built-in engine for a US keyboard, which composes dead keys and Multi_key sequences.
    ibus-daemon --single --panel=disable --emoji-extension=disable --config=disable \
        --cache=none >/dev/null 2>&1 &
    inputMethodServer=\$!
    for attempt in \$(seq 100); do
        ibus engine xkb:us::eng 2>/dev/null && break
        sleep 0.1
    done
fi
# The dead keys, the compose key and the Cyrillic letters typed get keys before the program reads
# the keyboard map.
case "$way" in
    compose | preedit)
        [ "\$desk" != x11 ] || "$tools/bind_keys" dead_acute dead_circumflex Multi_key \
            Cyrillic_io,Cyrillic_IO Cyrillic_zhe,Cyrillic_ZHE ;;
esac
LC_ALL=$locale QT_IM_MODULE=$inputMethod TMPDIR="$work/tmp" \
    prlimit --as=$addressSpace "$program" $arguments &
pid=\$!
peer=
second=
# Left running, the program, another program or the input method server would keep this
# session's output open for good.
trap 'kill \$pid \$peer \$second \$inputMethodServer \$deskDevices 2>/dev/null || true' EXIT
if [ "$way" = files ]; then
    # The FIFO is reported before the main window opens: the program's one window.
    error_box_text "Cannot open file $work/folder/pipe."
    desk_focus "\$(desk_wait_window '^Scrivlo\$')"
    desk_keys Return
fi
window=\$(desk_wait_window '^Notavo\$')
# The desktop finds the program's entry, and so its name and icon, by the window's app id.
[ "\$desk" = x11 ] || echo "app id: \$(desk_app_id "\$window")"
# The name typed into the Save As dialog, once it shows, and confirmed.
name_in_save_as_dialog() {
    desk_focus "\$(desk_wait_window '^Save As\$')"
    desk_keys ctrl+a
    desk_type "\$1"
    desk_keys Return
}
# The text saved with Ctrl+S as <name>.txt, once written; then Esc ends the program.
save_and_end() {
    desk_focus "\$window"
    desk_keys ctrl+s
    name_in_save_as_dialog "\$1"
    timeout 20 bash -c "until [ -f '\$1.txt' ]; do sleep 0.1; done"
    desk_focus "\$window"
    desk_keys Escape
}
# Text with letters that the keyboard map lacks, put in through the clipboard: xdotool would bind
# each to a spare key for a moment, and a program that reads the changed map a moment late, as
# one does on a busy machine, gets no letter or the next one.
paste_text() {
    printf '%s' "\$1" | desk_copy
    desk_keys ctrl+v
}
# A drag with the left button from one screen point "x y" to another, in steps, as a hand moves,
# so that the drag starts and follows the mouse; held there for a given time before the drop.
drag_mouse() {
    read -r fromX fromY <<<"\$1"
    read -r toX toY <<<"\$2"
    desk_point \$fromX \$fromY
    desk_button down
    for step in \$(seq 10); do
        desk_point \$((fromX + (toX - fromX) * step / 10)) \$((fromY + (toY - fromY) * step / 10))
        sleep 0.1
    done
    sleep \${3:-0}
    desk_button up
    sleep 0.5
}
# Another program, beside the main window (which the server places at the top left), whose
# window's middle is the point peerMiddle.
peerMiddle='900 600'
start_peer() {
    "$tools/drag_peer" "\$1" 800 500 "\${@:2}" >"$work/peer.out" &
    peer=\$!
    timeout 20 xdotool search --sync --onlyvisible --name '^(Drop target|Drag source)\$' >/dev/null
}
# What the other program reported, once it has; then it is ended.
peer_report() {
    timeout 20 bash -c 'until [ -s "$work/peer.out" ]; do sleep 0.1; done' || true
    cat "$work/peer.out"
    kill \$peer
    wait \$peer 2>/dev/null || true
    peer=
    rm "$work/peer.out"
}
# Dragged with Ctrl held from a screen point into the other program, which takes drops.
copy_to_peer() {
    start_peer drop
    xdotool keydown ctrl
    drag_mouse "\$1" "\$peerMiddle"
    xdotool keyup ctrl
    echo "copied out: \$(peer_report)"
}
# What desktop_reader.py prints with these arguments, once a screen reader finds the editor.
read_editor() {
    for attempt in \$(seq 100); do
        "$reader" "\$@" 2>/dev/null && return
        sleep 0.2
    done
    return 1
}
case "$way" in
    wm-close) desk_close "\$window" ;;
    escape)
        # Typed into the first document's editor, which holds the focus.
        desk_focus "\$window"
        desk_type 'unsaved text'
        desk_keys Escape ;;
    save-as)
        desk_focus "\$window"
        desk_type 'first line'
        desk_keys Return
        desk_type 'second'
        save_and_end saved ;;
    dialogs)
        desk_focus "\$window"
        desk_type 'typed'
        desk_keys ctrl+s
        name_in_save_as_dialog saved
        timeout 20 bash -c 'until [ -f saved.txt ]; do sleep 0.1; done'
        desk_focus "\$window"
        desk_keys ctrl+o
        desk_focus "\$(desk_wait_window '^Open a text file\$')"
        desk_keys ctrl+a
        desk_type 'first.txt'
        desk_keys Return
        # Saved under the name the Save As dialog shows, the opened file's.
        desk_focus "\$window"
        desk_keys ctrl+End
        desk_type 'more'
        desk_keys ctrl+s
        desk_focus "\$(desk_wait_window '^Save As\$')"
        desk_keys Return
        timeout 20 bash -c 'until grep -q more first.txt; do sleep 0.1; done'
        desk_focus "\$window"
        desk_keys Escape ;;
    disk-full|fifo)
        if [ "$way" = fifo ]; then
            mkfifo pipe.txt
            head -c 1 pipe.txt >/dev/null &
            reader=\$!
        fi
        head -c $pasted /dev/zero | tr '\\0' x | desk_copy
        desk_focus "\$window"
        desk_keys ctrl+v ctrl+s
        name_in_save_as_dialog '$name'
        sleep 2
        kill -0 \$pid && echo "alive after the failed save"
        # The error box has no caption of its own: the toolkit titles it with the program's name.
        [ -n "\$(desk_windows '^Scrivlo\$')" ] && echo "error box shown"
        if [ "$way" = fifo ]; then
            kill -0 \$reader && echo "the reader got no writer"
            kill \$reader
            rm pipe.txt
        fi
        ls -A
        desk_keys Escape ;;
    out-of-memory)
        # A file larger than the whole address space, so that its bytes alone do not fit (sparse:
        # it takes no room on the disk); outside the folder shown, whose files the dialog would
        # look up on the session bus. The file is whole and readable, so the one failure left for
        # its open is the lack of memory.
        truncate -s 3000000000 ../big.txt
        [ "\$(stat -c %s ../big.txt)" = 3000000000 ] && [ -r ../big.txt ]
        desk_focus "\$window"
        desk_type 'typed text'
        desk_keys ctrl+o
        desk_focus "\$(desk_wait_window '^Open a text file\$')"
        desk_keys ctrl+a
        desk_type '../big.txt'
        desk_keys Return
        error_box_text 'Out of memory.'
        kill -0 \$pid && echo "alive after the failed open"
        rm ../big.txt
        desk_keys Return
        save_and_end saved ;;
    accessible)
        desk_focus "\$window"
        desk_type 'two words'
        desk_keys Return
        desk_type 'next'
        for attempt in \$(seq 100); do
            read=\$("$reader" editor 2>/dev/null) || true
            [ "\$read" = '1|editable multi-line|two words<LF>next|14' ] && break
            sleep 0.2
        done
        echo "editor: \$read"
        "$reader" insert 0 '> '
        echo "after its insert: \$("$reader" editor)"
        desk_keys Escape ;;
    drag-drop)
        desk_focus "\$window"
        desk_type 'alpha beta gamma delta'
        desk_keys Return
        desk_type 'second line here'
        # Where the screen reader finds the t of beta and the r of here.
        inside=\$(read_editor point 8)
        target=\$("$reader" point 37)
        desk_click \$inside 2
        sleep 0.5
        drag_mouse "\$inside" "\$target"
        desk_type 'R'
        echo "after the drop: \$("$reader" editor)"
        # The typed letter and then the move are undone, each whole.
        desk_keys ctrl+z ctrl+z ctrl+End
        desk_type 'Q'
        save_and_end moved ;;
    drag-scroll)
        desk_focus "\$window"
        # The i of the first word; the editor's box on the screen, and a row's height.
        inside=\$(read_editor point 1)
        read -r _ _ _ rowHeight _ editorTop _ editorHeight <<<"\$("$reader" box 0)"
        read -r x _ <<<"\$inside"
        desk_click \$inside 2
        sleep 0.5
        # Ten pixels above the editor's bottom edge, inside its frame.
        drag_mouse "\$inside" "\$x \$((editorTop + editorHeight - 10))" 1
        # The word dropped after the l of a line's first word makes "lline"; the lines before it
        # are the line it was dropped on. Without it, nothing was dropped.
        text=\$("$reader" editor)
        if [[ "\$text" == *lline* ]]; then
            before=\${text%%lline*}
            echo "dropped on line \$(grep -o '<LF>' <<<"\$before" | wc -l) with" \
                "\$((editorHeight / rowHeight)) shown at first"
        fi
        desk_keys Escape ;;
    drag-out)
        desk_focus "\$window"
        paste_text 'Ёж and more'
        desk_keys Return
        desk_type 'second line'
        # From the a of "and" to the same column of the next line.
        desk_keys ctrl+Home Right Right Right shift+Down
        inside=\$(read_editor point 5)
        copy_to_peer "\$inside"
        echo "after the copy: \$("$reader" editor)"
        # Onto the bare screen below the main window, where no program takes it.
        drag_mouse "\$inside" '400 700'
        echo "after a drop on no program: \$("$reader" editor)"
        start_peer drop
        drag_mouse "\$inside" "\$peerMiddle"
        echo "moved out: \$(peer_report)"
        echo "after the move: \$("$reader" editor)"
        desk_focus "\$window"
        desk_keys ctrl+z
        save_and_end out ;;
    drag-in)
        desk_focus "\$window"
        paste_text 'Ёж and more'
        # Before the a of "and".
        target=\$(read_editor point 3)
        start_peer drag \$'Да, yes\r\nnext '
        drag_mouse "\$peerMiddle" "\$target"
        echo "dragged in: \$(peer_report)"
        desk_focus "\$window"
        desk_type '!'
        save_and_end in ;;
    drag-own)
        desk_focus "\$window"
        desk_keys ctrl+a
        inside=\$(read_editor point 1)
        copy_to_peer "\$inside"
        # The second instance's main window, moved off the first one's text.
        LC_ALL=$locale "$program" &
        second=\$!
        for attempt in \$(seq 100); do
            secondWindow=\$(desk_windows '^Notavo\$' | grep -vx "\$window" | head -n 1) && break
            sleep 0.2
        done
        xdotool windowmove --sync "\$secondWindow" 256 192
        read -r x y <<<"\$inside"
        drag_mouse "\$inside" "\$((x + 256)) \$((y + 192))"
        window=\$secondWindow save_and_end copy
        timeout 20 tail --pid=\$second -f /dev/null
        wait \$second && echo "the second instance exited with code 0"
        second=
        desk_focus "\$window"
        desk_keys Escape ;;
    compose)
        desk_focus "\$window"
        desk_type 'a'
        desk_keys dead_acute e Multi_key o c Multi_key minus minus minus
        desk_keys dead_circumflex dead_acute e
        desk_type 'Ёж'
        save_and_end composed ;;
    preedit)
        desk_focus "\$window"
        desk_type 'ab'
        box=\$(read_editor box 0)
        read -r left top _ height editorLeft _ editorWidth _ <<<"\$box"
        width=\$((editorLeft + editorWidth - 4 - left))
        # How far right the first line is drawn, inside the editor's frame, with the caret: it
        # blinks, so the screen is read through a whole period of it.
        drawn_to() {
            local furthest=-1 column
            for sample in \$(seq 6); do
                column=\$("$tools/screen_ink" \$left \$top \$width \$height)
                [ \$column -gt \$furthest ] && furthest=\$column
                sleep 0.25
            done
            echo \$furthest
        }
        # How far right it is drawn once that is more than the caret's width beyond a column.
        drawn_beyond() {
            local column
            for attempt in \$(seq 10); do
                column=\$(drawn_to)
                [ \$column -gt \$((\$1 + 4)) ] && break
            done
            echo \$column
        }
        before=\$(drawn_to)
        desk_keys dead_circumflex dead_acute
        composing=\$(drawn_beyond \$before)
        echo "while composing: \$("$reader" editor), drawn \$((composing - before)) px further"
        [ \$composing -gt \$((before + 4)) ] && echo "the sequence is shown after the text"
        desk_keys e Multi_key o c
        # A click elsewhere while composing: what is shown is entered where it is, and typing
        # goes on at the click.
        committed=\$(drawn_to)
        desk_keys dead_circumflex dead_acute
        drawn_beyond \$committed >/dev/null
        desk_click \$("$reader" point 0)
        desk_type 'x'
        save_and_end composed ;;
    menus)
        desk_focus "\$window"
        desk_type 'abc'
        # The first title of the menu bar, Файл, at the window's top left corner.
        desk_click 20 10
        menu_shown '$fileMenu'
        desk_keys Escape
        desk_type 'def'
        # F10 and Esc: the keyboard goes to the menu bar and back to the editor.
        desk_keys F10 Escape
        desk_type 'g'
        # F10, Right and Left between the titles, Down opens Файл at Новый, Down Down reach
        # Сохранить как..., Return chooses it.
        desk_keys F10 Right Left Down
        menu_shown '$fileMenu'
        desk_keys Down Down Return
        name_in_save_as_dialog menus
        timeout 20 bash -c 'until [ -f menus.txt ]; do sleep 0.1; done'
        desk_focus "\$window"
        desk_keys Escape ;;
    tool-bar)
        desk_focus "\$window"
        # Новый is the first button of the bar, below the menu bar's first title.
        desk_point 13 34
        read_until hint Новый "$reader" tooltip
        desk_click 13 34
        read_until documents 'Untitled1|Untitled2' "$reader" documents
        desk_keys Escape ;;
    about)
        desk_focus "\$window"
        desk_keys F10 Left Down
        menu_shown 'Помощь|О...'
        desk_keys Return
        desk_focus "\$(desk_wait_window '^О\.\.\.\$')"
        desk_keys ctrl+n
        read_until documents 'Untitled1|Untitled2' "$reader" documents
        desk_keys Escape ;;
    workspace)
        desk_focus "\$window"
        desk_type 'one'
        desk_keys ctrl+n
        desk_type 'two'
        desk_keys ctrl+n
        read_until documents 'Untitled1|Untitled2|Untitled3' "$reader" documents
        desk_type 'three'
        # The close box at the right end of the title.
        read -r left top width _ <<<"\$("$reader" document 2)"
        desk_click \$((left + width - 15)) \$((top + 12))
        read_until "after the close box" 'Untitled1|Untitled2' "$reader" documents
        # The second window is cascaded over the first, whose title shows above it.
        read -r left top width _ <<<"\$("$reader" document 0)"
        desk_click \$((left + width / 2)) \$((top + 4))
        desk_type 'more'
        save_and_end first ;;
    clipboard)
        # Copied in another program and pasted: the letters that the keyboard has no keys for
        # come that way, as typing them through a keymap changed for each can lose the first.
        printf 'Ёж, да' | desk_copy
        desk_focus "\$window"
        desk_keys ctrl+v Return
        desk_type 'second'
        # The first line marked: another program pastes it as the primary selection.
        desk_keys ctrl+Home shift+End
        read_until primary 'Ёж, да' desk_paste primary
        desk_keys ctrl+c
        read_until clipboard 'Ёж, да' desk_paste
        desk_keys ctrl+End ctrl+v
        save_and_end pasted ;;
    name-latin1 | name-cp1251)
        read_until caption '$caption' "$reader" documents
        desk_focus "\$window"
        desk_keys ctrl+End
        desk_type 'new'
        desk_keys ctrl+s
        desk_focus "\$(desk_wait_window '^Save As\$')"
        desk_keys Return
        timeout 20 bash -c 'until grep -q new "\$1"; do sleep 0.1; done' - '$arguments'
        desk_focus "\$window"
        desk_keys Escape ;;
    files)
        desk_focus "\$window"
        desk_keys ctrl+End
        desk_type 'typed'
        desk_keys ctrl+s
        desk_focus "\$(desk_wait_window '^Save As\$')"
        desk_keys Return
        timeout 20 bash -c 'until [ -f -reverse.txt ]; do sleep 0.1; done'
        desk_focus "\$window"
        desk_keys Escape ;;
esac
set +e
if ! timeout 20 tail --pid=\$pid -f /dev/null; then
    echo "still running after the close request"
    kill \$pid
fi
wait \$pid
echo "exit code \$?"
SESSION

output=$(bash "$work/session.sh" 2>&1) || true
echo "$output"
grep -qx "exit code 0" <<<"$output" || { echo "FAIL: the program did not exit with code 0"; exit 1; }
if [ -n "${WAYLAND_DISPLAY:-}" ]; then
    # The entry's file name, as it is installed.
    entry=$(basename "$(dirname "$(realpath "$0")")"/../../desktop/*.desktop .desktop)
    grep -qxF "app id: $entry" <<<"$output" ||
        { echo "FAIL: the window does not name the desktop entry"; exit 1; }
fi
if [ "$way" = disk-full ] || [ "$way" = fifo ]; then
    grep -qx "alive after the failed save" <<<"$output" || { echo "FAIL: the save ended it"; exit 1; }
    grep -qx "error box shown" <<<"$output" || { echo "FAIL: no error box"; exit 1; }
fi
if [ "$way" = fifo ]; then
    grep -qx "the reader got no writer" <<<"$output" || { echo "FAIL: the FIFO was written"; exit 1; }
fi
if [ "$way" = accessible ]; then
    grep -qx "editor: 1|editable multi-line|two words<LF>next|14" <<<"$output" ||
        { echo "FAIL: the screen reader read otherwise"; exit 1; }
    grep -qx "after its insert: 1|editable multi-line|> two words<LF>next|16" <<<"$output" ||
        { echo "FAIL: the screen reader's insert went otherwise"; exit 1; }
fi
if [ "$way" = out-of-memory ]; then
    grep -qx "error box: Out of memory." <<<"$output" || { echo "FAIL: no such error box"; exit 1; }
    grep -qx "alive after the failed open" <<<"$output" || { echo "FAIL: the open ended it"; exit 1; }
fi
# What another program of the session wrote to the home is taken out of it, with the folder it
# made for that where it is left empty.
forget() {
    local folder
    for folder in "$@"; do
        [ -e "$HOME/$folder" ] || continue
        rm -rf "${HOME:?}/$folder"
        [ "$(dirname "$folder")" = . ] ||
            rmdir --ignore-fail-on-non-empty "$HOME/$(dirname "$folder")"
    done
}
case "$way" in
    # Turning the accessibility bus on writes the settings database of the session there.
    out-of-memory | menus | tool-bar | about | workspace | files | accessible | drag-drop | \
        drag-scroll | drag-out | drag-in | drag-own | preedit | name-latin1 | name-cp1251)
        forget .config/dconf ;;
esac
# The input method server tells its clients its address through a file in the home.
[ "$way" != preedit ] || forget .config/ibus .cache/ibus
# expect_output <line> <what failed>
expect_output() {
    grep -qxF "$1" <<<"$output" || { echo "FAIL: $2"; exit 1; }
}
# expect_saved <name> <printf format of its bytes>
expect_saved() {
    local expected actual
    expected=$(printf "$2" | od -An -tx1)
    actual=$(od -An -tx1 "$work/folder/$1" 2>/dev/null || true)
    [ "$actual" = "$expected" ] || { echo "FAIL: $1 holds:$actual"; exit 1; }
    rm "$work/folder/$1"
}
case "$way" in
    save-as) expect_saved saved.txt 'first line\r\nsecond' ;;
    dialogs)
        expect_saved saved.txt 'typed'
        expect_saved first.txt 'first\r\nmore' ;;
    out-of-memory) expect_saved saved.txt 'typed text' ;;
    menus)
        [ "$(grep -cxF "menu shown: $fileMenu" <<<"$output")" = 2 ] ||
            { echo "FAIL: the menu did not show"; exit 1; }
        expect_saved menus.txt 'abcdefg' ;;
    tool-bar)
        expect_output "hint: Новый" "the tool button showed no hint"
        expect_output "documents: Untitled1|Untitled2" "the tool button opened no document" ;;
    about)
        expect_output "menu shown: Помощь|О..." "the menu did not show"
        expect_output "documents: Untitled1|Untitled2" "Ctrl+N in the About dialog did nothing" ;;
    workspace)
        expect_output "after the close box: Untitled1|Untitled2" \
            "the close box did not close the window"
        expect_saved first.txt 'onemore' ;;
    clipboard)
        expect_output "primary: Ёж, да" "another program pasted otherwise from the selection"
        expect_output "clipboard: Ёж, да" "another program pasted otherwise after Ctrl+C"
        expect_saved pasted.txt 'Ёж, да\r\nsecondЁж, да' ;;
    drag-drop)
        grep -qx "after the drop: 1|editable multi-line|alpha  gamma delta<LF>second line hebetaRre|38" \
            <<<"$output" || { echo "FAIL: the drop went otherwise"; exit 1; }
        expect_saved moved.txt 'alpha beta gamma delta\r\nsecond line hereQ' ;;
    drag-scroll)
        # Dropped on the bottom row once the view has scrolled on: well below the rows first shown.
        read -r _ _ _ dropped _ shown _ <<<"$(grep '^dropped on line ' <<<"$output" || true)"
        [ -n "$dropped" ] && [ "$dropped" -gt $((shown + 5)) ] ||
            { echo "FAIL: the view did not scroll for the drop"; exit 1; }
        cmp -s "$work/lines.txt" "$work/folder/lines.txt" ||
            { echo "FAIL: the file changed"; exit 1; }
        rm "$work/folder/lines.txt" ;;
    drag-out)
        expect_output "copied out: copy|and more<LF>sec|text/plain application/x-tmemo-text" \
            "the other program got otherwise"
        expect_output "after the copy: 1|editable multi-line|Ёж and more<LF>second line|15" \
            "the copy changed the text"
        expect_output \
            "after a drop on no program: 1|editable multi-line|Ёж and more<LF>second line|15" \
            "a drop on no program changed the text"
        expect_output "moved out: move|and more<LF>sec|text/plain application/x-tmemo-text" \
            "the other program got otherwise"
        expect_output "after the move: 1|editable multi-line|Ёж ond line|3" \
            "the move left otherwise"
        expect_saved out.txt 'Ёж and more\r\nsecond line' ;;
    drag-in)
        expect_output "dragged in: move" "the other program's drag went otherwise"
        expect_saved in.txt 'Ёж Да, yes\r\nnext !and more' ;;
    drag-own)
        expect_output "copied out: copy|a<CR>b�c|text/plain application/x-tmemo-text" \
            "the other program got otherwise"
        expect_output "the second instance exited with code 0" "the second instance failed"
        expect_saved copy.txt 'a\rb\377c'
        expect_saved odd.txt 'a\rb\377c' ;;
    compose) expect_saved composed.txt 'aé©—ếЁж' ;;
    name-latin1 | name-cp1251)
        expect_output "caption: $caption" "the document is not named by its file"
        expect_saved "$arguments" 'old\r\nnew' ;;
    preedit)
        grep -q "^while composing: 1|editable multi-line|ab|2," <<<"$output" ||
            { echo "FAIL: the composed sequence entered the text"; exit 1; }
        expect_output "the sequence is shown after the text" "nothing was shown while composing"
        expect_saved composed.txt 'xabế©^´' ;;
    files)
        grep -qxF "error box: Cannot open file $work/folder/pipe." <<<"$output" ||
            { echo "FAIL: no such box"; exit 1; }
        expect_saved -reverse.txt 'reversed\r\ntyped'
        expect_saved first.txt 'first\r\n'
        expect_saved -reverse 'reversed\r\n' ;;
esac
written=$(find "$work/folder" -type f)
[ -z "$written" ] || { echo "FAIL: files were written: $written"; exit 1; }
# What the program kept for the run alone went with it.
left=$(ls -A "$work/tmp")
[ -z "$left" ] || { echo "FAIL: left in the temporary folder: $left"; exit 1; }
homeAfter=$(home_listing)
[ "$homeAfter" = "$homeBefore" ] ||
    { echo "FAIL: the home changed:"; diff <(echo "$homeBefore") <(echo "$homeAfter"); exit 1; }
echo "PASS: ended by $way"
