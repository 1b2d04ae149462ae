// The library as its users reach it: loaded by name, each export bound by
// name with the type its header declares.
#pragma once

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "qztalvex.h"

namespace bench {

inline void *library() {
    static void *handle = [] {
        void *h = dlopen("libqztalvex.so", RTLD_NOW);
        if (!h) {
            std::fprintf(stderr, "qztalvex: %s\n", dlerror());
            std::exit(1);
        }
        return h;
    }();
    return handle;
}

// An export and the name it was bound by; fn is null when it is missing.
template <typename Fn>
struct Bound {
    const char *name;
    Fn fn;
};

template <typename Fn>
Bound<Fn> bind(const char *name) {
    void *symbol = dlsym(library(), name);
    if (!symbol) std::fprintf(stderr, "%s: %s (not measured)\n", name, dlerror());
    return {name, reinterpret_cast<Fn>(symbol)};
}

}  // namespace bench

// The export `fn`, bound by name with the header's own signature.
#define QZ_BENCH_BIND(fn) bench::bind<decltype(&fn)>(#fn)
