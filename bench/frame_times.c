/* frame_times: an LD_PRELOAD shim that times a program's frames by its buffer swaps
   (glfwSwapBuffers): once a second it writes the longest time between two swaps in that second to
   standard error as "frame-times: longest N.N ms". Loaded after display-60hz.so (listed after it
   in LD_PRELOAD), it sees the swaps as that shim lets them through, paced like a monitor's. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <time.h>

static long long now_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

static void record(void) {
    static long long last, second_start, longest;
    const long long now = now_ns();
    if (last && now - last > longest) longest = now - last;
    last = now;
    if (!second_start) second_start = now;
    if (now - second_start >= 1000000000LL) {
        fprintf(stderr, "frame-times: longest %.1f ms\n", longest / 1e6);
        second_start = now;
        longest = 0;
    }
}

void glfwSwapBuffers(void *window) {
    static void (*next)(void *);
    if (!next) next = (void (*)(void *))dlsym(RTLD_NEXT, "glfwSwapBuffers");
    next(window);
    record();
}
