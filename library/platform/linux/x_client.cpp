#include "x_client.h"

#include <dlfcn.h>

namespace qz::os::x11 {

namespace {

template <typename Slot>
bool bind(void *library, const char *name, Slot &slot) {
    slot = reinterpret_cast<Slot>(dlsym(library, name));
    return slot != nullptr;
}

// Each library is loaded once and kept for good; a failed load is not
// retried, and a library that lacks an entry point is left open (dlclose
// buys nothing here).
Xcb *loadXcb() {
    static Xcb entries{};
    void *library = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    const bool complete =
        bind(library, "xcb_connect_to_fd", entries.connectToFd) &&
        bind(library, "xcb_disconnect", entries.disconnect) &&
        bind(library, "xcb_connection_has_error", entries.connectionHasError) &&
        bind(library, "xcb_parse_display", entries.parseDisplay) &&
        bind(library, "xcb_get_setup", entries.getSetup) &&
        bind(library, "xcb_setup_roots_iterator", entries.setupRootsIterator) &&
        bind(library, "xcb_screen_next", entries.screenNext) &&
        bind(library, "xcb_flush", entries.flush) &&
        bind(library, "xcb_get_extension_data", entries.getExtensionData) &&
        bind(library, "xcb_get_window_attributes", entries.getWindowAttributes) &&
        bind(library, "xcb_get_window_attributes_reply", entries.getWindowAttributesReply) &&
        bind(library, "xcb_intern_atom", entries.internAtom) &&
        bind(library, "xcb_intern_atom_reply", entries.internAtomReply) &&
        bind(library, "xcb_get_property", entries.getProperty) &&
        bind(library, "xcb_get_property_reply", entries.getPropertyReply);
    return complete ? &entries : nullptr;
}

XcbRes *loadXcbRes() {
    static XcbRes entries{};
    if (!xcb()) return nullptr;
    void *library = dlopen("libxcb-res.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    const bool complete =
        bind(library, "xcb_res_id", entries.id) &&
        bind(library, "xcb_res_query_version", entries.queryVersion) &&
        bind(library, "xcb_res_query_version_reply", entries.queryVersionReply) &&
        bind(library, "xcb_res_query_client_ids", entries.queryClientIds) &&
        bind(library, "xcb_res_query_client_ids_reply", entries.queryClientIdsReply);
    return complete ? &entries : nullptr;
}

XcbXfixes *loadXcbXfixes() {
    static XcbXfixes entries{};
    if (!xcb()) return nullptr;
    void *library = dlopen("libxcb-xfixes.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    const bool complete =
        bind(library, "xcb_xfixes_id", entries.id) &&
        bind(library, "xcb_xfixes_query_version", entries.queryVersion) &&
        bind(library, "xcb_xfixes_query_version_reply", entries.queryVersionReply) &&
        bind(library, "xcb_xfixes_hide_cursor", entries.hideCursor) &&
        bind(library, "xcb_xfixes_show_cursor", entries.showCursor);
    return complete ? &entries : nullptr;
}

Xau *loadXau() {
    static Xau entries{};
    void *library = dlopen("libXau.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    const bool complete = bind(library, "XauGetBestAuthByAddr", entries.getBestAuthByAddr) &&
                          bind(library, "XauDisposeAuth", entries.disposeAuth) &&
                          bind(library, "XauFileName", entries.fileName);
    return complete ? &entries : nullptr;
}

}  // namespace

const Xcb *xcb() {
    static const Xcb *const loaded = loadXcb();
    return loaded;
}

const XcbRes *xcbRes() {
    static const XcbRes *const loaded = loadXcbRes();
    return loaded;
}

const XcbXfixes *xcbXfixes() {
    static const XcbXfixes *const loaded = loadXcbXfixes();
    return loaded;
}

const Xau *xau() {
    static const Xau *const loaded = loadXau();
    return loaded;
}

}  // namespace qz::os::x11
