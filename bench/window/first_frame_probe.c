/* Waits for the first frame a program shows on an X display: polls the whole screen until a pixel
 * differs from black (the Xvfb root is started black), then prints the CLOCK_MONOTONIC time in
 * seconds. Exits 1 after the timeout (seconds, default 10). Used by bench_window. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double monotonic(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
    const double timeout = argc > 1 ? atof(argv[1]) : 10.0;
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "first_frame_probe: no display\n");
        return 2;
    }
    Window root = DefaultRootWindow(display);
    XWindowAttributes attributes;
    XGetWindowAttributes(display, root, &attributes);
    const double start = monotonic();
    const struct timespec pause = {0, 1000000};
    while (monotonic() - start < timeout) {
        XImage* image = XGetImage(display, root, 0, 0, (unsigned)attributes.width, (unsigned)attributes.height,
                                  AllPlanes, ZPixmap);
        const double seen = monotonic();
        if (image) {
            const int bytes = image->bytes_per_line * image->height;
            int lit = 0;
            for (int i = 0; i < bytes && !lit; ++i) {
                lit = image->data[i] != 0;
            }
            XDestroyImage(image);
            if (lit) {
                printf("%.6f\n", seen);
                XCloseDisplay(display);
                return 0;
            }
        }
        nanosleep(&pause, NULL);
    }
    XCloseDisplay(display);
    return 1;
}
