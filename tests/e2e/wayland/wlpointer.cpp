// Drives the compositor's cursor from outside, as a hand on a mouse would, through the
// virtual-pointer protocol (the headless compositor has no input devices of its own).
// Keeps one pointer device for its whole run, so that clients have bound it before it is
// used, and reads commands from standard input, one a line:
//   move X Y W H | click | press | release | scroll NOTCHES
// Prints "ok" once the compositor has seen each command ("ready" at the start).
#include "platform/wayland/VirtualPointer.h"

#include <cstdio>
#include <cstring>
#include <string>

int main()
{
    QString whyNot;
    auto pointer = quillo::platform::wayland::VirtualPointer::connect(nullptr, &whyNot);
    if (!pointer || !pointer->sync()) {
        std::fprintf(stderr, "wlpointer: %s\n", qPrintable(whyNot));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    constexpr uint32_t left = 0x110; // BTN_LEFT
    char line[256];
    while (std::fgets(line, sizeof line, stdin)) {
        char command[32] = {};
        unsigned a = 0, b = 0, c = 0, d = 0;
        int notches = 0;
        bool ok = false;
        if (std::sscanf(line, "move %u %u %u %u", &a, &b, &c, &d) == 4)
            ok = pointer->moveTo(a, b, c, d);
        else if (std::sscanf(line, "scroll %d", &notches) == 1)
            ok = pointer->scroll(notches, 0);
        else if (std::sscanf(line, "%31s", command) == 1 && std::strcmp(command, "click") == 0)
            ok = pointer->button(left, true) && pointer->button(left, false);
        else if (std::strcmp(command, "press") == 0)
            ok = pointer->button(left, true);
        else if (std::strcmp(command, "release") == 0)
            ok = pointer->button(left, false);
        else
            std::fprintf(stderr, "wlpointer: unknown command: %s", line);
        ok = ok && pointer->sync();
        std::printf(ok ? "ok\n" : "failed\n");
        std::fflush(stdout);
    }
    return 0;
}
