# Installs the Debian packages named as arguments that are not installed yet.
# Sourced by the run and test commands; needs root (or sudo) only when
# something is missing.
qz_need() {
    local missing=()
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
}

# 32-bit wine, for the tests of the 32-bit Windows build: the i386
# architecture added to dpkg, then wine32:i386. Where the machine cannot have
# it (not amd64, no root, no mirror), it says so and goes on: those tests
# then skip, saying why.
qz_need_wine32() {
    dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q "install ok installed" &&
        return 0
    if [ "$(dpkg --print-architecture)" != amd64 ]; then
        echo "32-bit wine: not on this architecture; the 32-bit Windows tests will skip"
        return 0
    fi
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        $sudo dpkg --add-architecture i386 || {
            echo "32-bit wine: cannot add the i386 architecture; the 32-bit Windows tests will skip"
            return 0
        }
    fi
    echo "installing: wine32:i386"
    $sudo apt-get update -qq &&
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq wine32:i386 >/dev/null ||
        echo "32-bit wine: wine32:i386 did not install; the 32-bit Windows tests will skip"
}

# What building the library needs (its X11 helper program links libxcb and
# its res and xfixes extensions; the library itself links nothing of X), and
# what the window needs besides.
QZ_LIBRARY_BUILD_PACKAGES=(build-essential cmake ninja-build pkg-config
                           libxcb1-dev libxcb-res0-dev libxcb-xfixes0-dev)
QZ_BUILD_PACKAGES=("${QZ_LIBRARY_BUILD_PACKAGES[@]}" qt6-base-dev libgl-dev fonts-liberation
                   libx11-dev)

# What showing the window on a private X server (bare and under a window
# manager) and photographing it needs.
QZ_XVFB_PACKAGES=(xvfb x11-utils xdotool imagemagick openbox)

# What building the Debian packages needs besides the build itself.
QZ_PACKAGE_PACKAGES=(dpkg-dev debhelper dh-python binutils file gzip xz-utils libgtest-dev)
