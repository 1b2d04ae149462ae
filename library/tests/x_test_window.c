/* A client of the X server the tests start: maps a top-level window whose
 * _NET_WM_PID names this process, as toolkits do, and one without it. It
 * prints "<window> <bare window> <root window>" on one line and stays
 * connected until its standard input closes.
 *
 * x_test_window [claimed-pid [uid [keep|threads]]]: the property names
 * claimed-pid instead (0: this process), and the client first becomes user
 * uid (as root); with "keep" it leaves its connection to a child and ends
 * once it has printed the ids; with "threads" three more threads wait with
 * it. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void *waitForever(void *unused) {
    (void)unused;
    for (;;) pause();
    return NULL;
}

int main(int argc, char **argv) {
    unsigned long pid = (unsigned long)getpid();
    if (argc > 1 && strtoul(argv[1], NULL, 10) != 0) pid = strtoul(argv[1], NULL, 10);
    if (argc > 2) {
        const uid_t uid = (uid_t)strtoul(argv[2], NULL, 10);
        if (setgid(uid) != 0 || setuid(uid) != 0) {
            fputs("x_test_window: cannot change user\n", stderr);
            return 2;
        }
    }
    Display *display = XOpenDisplay(NULL);
    if (!display) {
        fputs("x_test_window: no display\n", stderr);
        return 2;
    }
    Window root = DefaultRootWindow(display);
    Window window = XCreateSimpleWindow(display, root, 10, 10, 64, 64, 0, 0, 0);
    Window bare = XCreateSimpleWindow(display, root, 90, 10, 64, 64, 0, 0, 0);

    /* Format-32 property data is handed to Xlib as longs. */
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, (unsigned char *)&pid, 1);
    XMapWindow(display, window);
    XMapWindow(display, bare);
    XSync(display, False);

    if (argc > 3 && strcmp(argv[3], "threads") == 0)
        for (int i = 0; i < 3; ++i) {
            pthread_t thread;
            pthread_create(&thread, NULL, waitForever, NULL);
        }
    printf("%lu %lu %lu\n", window, bare, root);
    fflush(stdout);
    if (argc > 3 && strcmp(argv[3], "keep") == 0 && fork() != 0) _exit(0);

    char byte;
    while (read(0, &byte, 1) > 0) {
    }
    XCloseDisplay(display);
    return 0;
}
