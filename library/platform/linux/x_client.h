// The X client libraries, reached at call time.
//
// The library links nothing of X: libxcb and the extension libraries it
// uses are opened with dlopen the first time a windowing service needs them
// and stay loaded from then on. libxcb reports a broken or refused
// connection as a value where libX11 would end the program, which is why
// the layer talks to the server through it (x_connection.h keeps it to a
// time limit and keeps its SIGPIPE from the program). On a machine without these
// libraries the services below answer "not available" and the callers carry
// on without a display.
#pragma once

#include <X11/Xauth.h>
#include <xcb/res.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

namespace qz::os::x11 {

// The few libxcb entry points the layer uses.
struct Xcb {
    xcb_connection_t *(*connectToFd)(int fd, xcb_auth_info_t *auth);
    void (*disconnect)(xcb_connection_t *c);
    int (*connectionHasError)(xcb_connection_t *c);
    int (*parseDisplay)(const char *name, char **host, int *display, int *screen);
    const xcb_setup_t *(*getSetup)(xcb_connection_t *c);
    xcb_screen_iterator_t (*setupRootsIterator)(const xcb_setup_t *setup);
    void (*screenNext)(xcb_screen_iterator_t *i);
    int (*flush)(xcb_connection_t *c);
    const xcb_query_extension_reply_t *(*getExtensionData)(xcb_connection_t *c,
                                                           xcb_extension_t *ext);
    xcb_get_window_attributes_cookie_t (*getWindowAttributes)(xcb_connection_t *c,
                                                              xcb_window_t window);
    xcb_get_window_attributes_reply_t *(*getWindowAttributesReply)(
        xcb_connection_t *c, xcb_get_window_attributes_cookie_t cookie, xcb_generic_error_t **e);
    xcb_intern_atom_cookie_t (*internAtom)(xcb_connection_t *c, uint8_t onlyIfExists,
                                           uint16_t length, const char *name);
    xcb_intern_atom_reply_t *(*internAtomReply)(xcb_connection_t *c,
                                                xcb_intern_atom_cookie_t cookie,
                                                xcb_generic_error_t **e);
    xcb_get_property_cookie_t (*getProperty)(xcb_connection_t *c, uint8_t remove,
                                             xcb_window_t window, xcb_atom_t property,
                                             xcb_atom_t type, uint32_t offset, uint32_t length);
    xcb_get_property_reply_t *(*getPropertyReply)(xcb_connection_t *c,
                                                  xcb_get_property_cookie_t cookie,
                                                  xcb_generic_error_t **e);
};

// The X Resource extension: which client made a resource, and its process.
struct XcbRes {
    xcb_extension_t *id;
    xcb_res_query_version_cookie_t (*queryVersion)(xcb_connection_t *c, uint8_t major,
                                                   uint8_t minor);
    xcb_res_query_version_reply_t *(*queryVersionReply)(xcb_connection_t *c,
                                                        xcb_res_query_version_cookie_t cookie,
                                                        xcb_generic_error_t **e);
    xcb_res_query_client_ids_cookie_t (*queryClientIds)(xcb_connection_t *c, uint32_t count,
                                                        const xcb_res_client_id_spec_t *wanted);
    xcb_res_query_client_ids_reply_t *(*queryClientIdsReply)(
        xcb_connection_t *c, xcb_res_query_client_ids_cookie_t cookie, xcb_generic_error_t **e);
};

// The cursor requests of the XFIXES extension.
struct XcbXfixes {
    xcb_extension_t *id;
    xcb_xfixes_query_version_cookie_t (*queryVersion)(xcb_connection_t *c, uint32_t major,
                                                      uint32_t minor);
    xcb_xfixes_query_version_reply_t *(*queryVersionReply)(xcb_connection_t *c,
                                                           xcb_xfixes_query_version_cookie_t cookie,
                                                           xcb_generic_error_t **e);
    xcb_void_cookie_t (*hideCursor)(xcb_connection_t *c, xcb_window_t window);
    xcb_void_cookie_t (*showCursor)(xcb_connection_t *c, xcb_window_t window);
};

// libXau's look-up of the connection's credentials in the user's
// authority file.
struct Xau {
    ::Xauth *(*getBestAuthByAddr)(unsigned short family, unsigned short addressLength,
                                  const char *address, unsigned short numberLength,
                                  const char *number, int typeCount, char **types,
                                  const int *typeLengths);
    void (*disposeAuth)(::Xauth *auth);
    char *(*fileName)();
};

// nullptr when the library cannot be loaded or lacks an entry point.
const Xcb *xcb();
const XcbRes *xcbRes();
const XcbXfixes *xcbXfixes();
const Xau *xau();

}  // namespace qz::os::x11
