#include "logo_picture.h"

#include <ocidl.h>
#include <olectl.h>

#include <cstring>

namespace talvex {
namespace {

IPicture *decode() {
    HMODULE self = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceW(self, MAKEINTRESOURCEW(kLogoResource), MAKEINTRESOURCEW(10));
    if (!found) return nullptr;
    const DWORD size = SizeofResource(self, found);
    const void *bytes = LockResource(LoadResource(self, found));
    if (!bytes || size == 0) return nullptr;
    // The stream owns a copy of the bytes and frees it when released.
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!copy) return nullptr;
    std::memcpy(GlobalLock(copy), bytes, size);
    GlobalUnlock(copy);
    IStream *stream = nullptr;
    if (FAILED(CreateStreamOnHGlobal(copy, TRUE, &stream))) {
        GlobalFree(copy);
        return nullptr;
    }
    IPicture *picture = nullptr;
    if (FAILED(OleLoadPicture(stream, LONG(size), FALSE, IID_IPicture,
                              reinterpret_cast<void **>(&picture)))) {
        picture = nullptr;
    }
    stream->Release();
    return picture;
}

}  // namespace

HBITMAP logoBitmap() {
    // The picture object owns the bitmap and lives as long as the program.
    static IPicture *const picture = decode();
    OLE_HANDLE handle = 0;
    if (!picture || FAILED(picture->get_Handle(&handle))) return nullptr;
    return reinterpret_cast<HBITMAP>(static_cast<UINT_PTR>(handle));
}

}  // namespace talvex
