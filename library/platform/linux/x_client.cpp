/*
 * Opens libxcb, its Resource and XFIXES extension libraries and libXau with dlopen on first use,
 * and fills one static table of dlsym'd entry points for each. Each accessor keeps its loader's
 * result in a function-local static, so later calls get the same table or the same nullptr. The
 * extension loaders call xcb() first, so they are tried only once libxcb has loaded with every
 * entry point.
 */
#include "x_client.h"

#include <dlfcn.h>

namespace qz::os::x11 {

namespace {

// Fills slot with the address of name in library; a missing name leaves it nullptr and returns
// false.
template <typename Slot>
bool bind(void *library, const char *name, Slot &slot) {
    slot = reinterpret_cast<Slot>(dlsym(library, name));
    return slot != nullptr;
}

// Each library is loaded once and kept for good; a failed load is not
// retried, and a library that lacks an entry point is left open (dlclose
// buys nothing here). bindAll fills the library's table of entry points and
// says whether it found them all.
template <typename Entries, typename BindAll>
const Entries *load(const char *soname, BindAll bindAll) {
    // There is one table per Entries type, shared by every call of that instantiation; a partly
    // filled table is never handed out, since a failed bindAll returns nullptr instead.
    static Entries entries{};
    // RTLD_NOW resolves every symbol at open, so a library with missing dependencies fails here
    // rather than at a later call; RTLD_LOCAL keeps its names out of the lookup of later loads.
    void *library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    return bindAll(library, entries) ? &entries : nullptr;
}

const Xcb *loadXcb() {
    return load<Xcb>("libxcb.so.1", [](void *library, Xcb &entries) {
        // The && chain stops at the first missing name, leaving the rest of the table unset.
        return bind(library, "xcb_connect_to_fd", entries.connectToFd) &&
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
    });
}

const XcbRes *loadXcbRes() {
    if (!xcb()) return nullptr;  // an extension of libxcb's
    return load<XcbRes>("libxcb-res.so.0", [](void *library, XcbRes &entries) {
        return bind(library, "xcb_res_id", entries.id) &&
               bind(library, "xcb_res_query_version", entries.queryVersion) &&
               bind(library, "xcb_res_query_version_reply", entries.queryVersionReply) &&
               bind(library, "xcb_res_query_client_ids", entries.queryClientIds) &&
               bind(library, "xcb_res_query_client_ids_reply", entries.queryClientIdsReply);
    });
}

const XcbXfixes *loadXcbXfixes() {
    if (!xcb()) return nullptr;  // an extension of libxcb's
    return load<XcbXfixes>("libxcb-xfixes.so.0", [](void *library, XcbXfixes &entries) {
        return bind(library, "xcb_xfixes_id", entries.id) &&
               bind(library, "xcb_xfixes_query_version", entries.queryVersion) &&
               bind(library, "xcb_xfixes_query_version_reply", entries.queryVersionReply) &&
               bind(library, "xcb_xfixes_hide_cursor", entries.hideCursor) &&
               bind(library, "xcb_xfixes_show_cursor", entries.showCursor);
    });
}

const Xau *loadXau() {
    return load<Xau>("libXau.so.6", [](void *library, Xau &entries) {
        return bind(library, "XauGetBestAuthByAddr", entries.getBestAuthByAddr) &&
               bind(library, "XauDisposeAuth", entries.disposeAuth) &&
               bind(library, "XauFileName", entries.fileName);
    });
}

}  // namespace

const Xcb *xcb() {
    // C++ runs this initialiser once even when threads race to it, and a nullptr result is kept as
    // well.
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
