#pragma once

#include <cstdio>
#include <cstdlib>

// A check inside a death-test child: it ends the child with status 3 and names the line.
#define CHILD_CHECK(cond)                                                                          \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::fprintf(stderr, "check failed (line %d): %s\n", __LINE__, #cond);                 \
            std::_Exit(3);                                                                         \
        }                                                                                          \
    } while (0)
