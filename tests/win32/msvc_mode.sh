# Sourced by the checks of this folder: how they compile for the MSVC ABI on this machine,
# with clang for an MSVC target over MinGW's SDK headers (the only Windows headers here).
#   source msvc_mode.sh MINGW_TRIPLE MSVC_TARGET     e.g. i686-w64-mingw32 i686-pc-windows-msvc
# Sets mingw_cc, mingw_cxx (MinGW's gcc and g++), msvc_cc (clang in MSVC mode, C and C++
# alike) and imp_prefix (what an import's symbol begins with: "__imp__" where C names carry an
# underscore, on i686, "__imp_" elsewhere).
#
# MinGW's headers are written for GCC: they take the target's architecture from MinGW's own
# predefined macro (_X86_ on i686) and GCC's extensions from __GNUC__, and without __GNUC__
# they define __attribute__ away, which breaks clang's own intrinsics headers. clang is given
# those macros as MinGW's gcc predefines them, and nothing else of GCC's: it still compiles
# as Microsoft's compiler does (its _MSC_VER, record layout, calling conventions, C++ ABI and
# __declspec rules).
mingw_triple=${1:?MinGW triple}
msvc_target=${2:?MSVC target}
mingw_cc=${mingw_triple}-gcc
mingw_cxx=${mingw_triple}-g++
sdk_include=/usr/${mingw_triple}/include
read -r -a gcc_macros < <("$mingw_cc" -dM -E -x c /dev/null |
    awk '$2 ~ /^(_X86_|_AMD64_|_ARM_|_ARM64_|__GNUC__|__GNUC_MINOR__)$/ { printf "-D%s=%s ", $2, $3 } END { print "" }')
msvc_cc=(clang --target="$msvc_target" -fms-extensions -isystem "$sdk_include" "${gcc_macros[@]}")
if [[ $mingw_triple == i686-* ]]; then imp_prefix=__imp__; else imp_prefix=__imp_; fi

# The symbol through which a client compiled from the header imports an export that takes
# the given bytes of arguments (stdcall decorates it on i686).
import_symbol() {
    if [[ $mingw_triple == i686-* ]]; then echo "__imp__$1@$2"; else echo "__imp_$1"; fi
}
