# Sourced by tools/package and the plain build of CI: the flags Debian builds
# its programs with (dpkg-buildflags, every hardening feature on, bindnow
# included), as CMake settings, in the array morvick_debian_flags. One
# definition, so that both builds compile the same commands and the plain
# build's objects serve the package's through ccache.
#
# Source it from the project's top folder: dpkg-buildflags maps the current
# folder out of the debug paths (-ffile-prefix-map=$PWD=.).
command -v dpkg-buildflags >/dev/null || { echo "dpkg-buildflags not found (dpkg-dev; run tools/setup run first)" >&2; exit 2; }
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
morvick_debian_flags=(
    -DCMAKE_BUILD_TYPE=RelWithDebInfo
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"
)
