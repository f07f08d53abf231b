# The distribution's hardening for everything built here, as Debian's own
# packages are built (dpkg-buildflags): fortified C library calls, a stack
# protector, and relocations made read-only at start. The fuzz and sanitizer
# builds leave fortification to the sanitizers, which do not work with it.
if(NOT QV_BUILD_FUZZ AND NOT QV_SANITIZE)
  add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  add_compile_options(-fstack-protector-strong)
endif()
add_link_options(LINKER:-z,relro LINKER:-z,now)
