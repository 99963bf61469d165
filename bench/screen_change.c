/* screen_change: the time from a key chord to the first change of a screen region, as a user sees
   it: takes the region of the root window (X, Y, W, H), presses the keys named by their X keysyms
   in order (say "Control_L 1") and releases them in reverse, through the XTEST extension (the
   library is opened at run time, as xdotool's), then reads the region every half millisecond
   until it differs, and prints "changed after N.N ms", counted from the press of the last key (or
   "no change in T ms" and exit status 1).

   usage: screen_change X Y W H TIMEOUT_MS KEYSYM... */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

typedef int (*FakeKeyEvent)(Display *, unsigned int, Bool, unsigned long);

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
        fprintf(stderr, "usage: screen_change X Y W H TIMEOUT_MS KEYSYM...\n");
        return 2;
    }
    const int x = atoi(argv[1]), y = atoi(argv[2]), w = atoi(argv[3]), h = atoi(argv[4]);
    const double timeout = atof(argv[5]);
    void *xtst = dlopen("libXtst.so.6", RTLD_NOW);
    FakeKeyEvent fakeKey = xtst ? (FakeKeyEvent)dlsym(xtst, "XTestFakeKeyEvent") : NULL;
    if (!fakeKey) {
        fprintf(stderr, "screen_change: no XTEST library (libXtst.so.6)\n");
        return 2;
    }
    Display *display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "screen_change: no display\n");
        return 2;
    }
    const int keys = argc - 6;
    KeyCode codes[16];
    for (int i = 0; i < keys && i < 16; ++i) {
        codes[i] = XKeysymToKeycode(display, XStringToKeysym(argv[6 + i]));
        if (!codes[i]) {
            fprintf(stderr, "screen_change: no key for %s\n", argv[6 + i]);
            return 2;
        }
    }
    const Window root = DefaultRootWindow(display);
    XImage *before = XGetImage(display, root, x, y, (unsigned)w, (unsigned)h, AllPlanes, ZPixmap);
    if (!before) return 2;
    for (int i = 0; i < keys - 1; ++i) fakeKey(display, codes[i], True, CurrentTime);
    XSync(display, False);
    const double start = now_ms();
    fakeKey(display, codes[keys - 1], True, CurrentTime);
    for (int i = keys - 1; i >= 0; --i) fakeKey(display, codes[i], False, CurrentTime);
    XFlush(display);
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
    if (changed)
        printf("changed after %.1f ms\n", at - start);
    else
        printf("no change in %.0f ms\n", timeout);
    XDestroyImage(before);
    XCloseDisplay(display);
    return changed ? 0 : 1;
}
