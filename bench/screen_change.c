/* screen_change: the time from a command (a key sent with xdotool, say) to the first change of a
   screen region, as a user sees it: takes the region of the root window (X, Y, W, H), starts the
   command, then reads the region every half millisecond until it differs, and prints
   "changed after N.N ms" (or "no change in T ms" and exit status 1).

   usage: screen_change X Y W H TIMEOUT_MS COMMAND [ARGS...] */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>

extern char **environ;

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static int same(XImage *a, XImage *b) {
    for (int y = 0; y < a->height; ++y)
        for (int x = 0; x < a->width; ++x)
            if (XGetPixel(a, x, y) != XGetPixel(b, x, y)) return 0;
    return 1;
}

int main(int argc, char **argv) {
    if (argc < 7) {
        fprintf(stderr, "usage: screen_change X Y W H TIMEOUT_MS COMMAND [ARGS...]\n");
        return 2;
    }
    const int x = atoi(argv[1]), y = atoi(argv[2]), w = atoi(argv[3]), h = atoi(argv[4]);
    const double timeout = atof(argv[5]);
    Display *display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "screen_change: no display\n");
        return 2;
    }
    const Window root = DefaultRootWindow(display);
    XImage *before = XGetImage(display, root, x, y, (unsigned)w, (unsigned)h, AllPlanes, ZPixmap);
    if (!before) return 2;
    const double start = now_ms();
    pid_t child;
    if (posix_spawnp(&child, argv[6], NULL, NULL, argv + 6, environ) != 0) {
        perror("screen_change: command");
        return 2;
    }
    int changed = 0;
    double at = start;
    const struct timespec pause = {0, 500000};
    while ((at = now_ms()) - start < timeout) {
        XImage *image = XGetImage(display, root, x, y, (unsigned)w, (unsigned)h, AllPlanes, ZPixmap);
        if (image) {
            changed = !same(before, image);
            XDestroyImage(image);
            if (changed) break;
        }
        nanosleep(&pause, NULL);
    }
    waitpid(child, NULL, 0);
    if (changed)
        printf("changed after %.1f ms\n", at - start);
    else
        printf("no change in %.0f ms\n", timeout);
    XDestroyImage(before);
    XCloseDisplay(display);
    return changed ? 0 : 1;
}
