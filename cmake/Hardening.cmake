# The hardening that Debian's dpkg-buildflags gives packages, for every build that is not a
# debugging or sanitizer build: checked buffer functions (_FORTIFY_SOURCE needs the optimiser,
# and a sanitizer build tests the code, not the package: its interceptors replace the functions
# that fortifying would check), stack protection, refused format strings, and
# relocations resolved at start and then made read-only. The packaged binary is built this way.
if(NOT TULV_SANITIZE AND NOT TULV_SANITIZE_THREAD)
  set(tulv_optimised "$<AND:$<NOT:$<CONFIG:Debug>>,$<COMPILE_LANGUAGE:C,CXX>>")
  add_compile_options("$<${tulv_optimised}:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>"
                      "$<$<COMPILE_LANGUAGE:C,CXX>:-fstack-protector-strong;-Wformat;-Werror=format-security>")
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
