# Embeds the files named in a resource list into a static library, without passing their bytes
# through the C++ compiler: the data goes in with the assembler's .incbin, and a small generated
# C++ table names each entry by type and name.
#
# The assembly is kept portable across GNU assemblers for x86-64, aarch64 and 32-bit ARM: section
# types are written %progbits, since "@" starts a comment on ARM.
#
# List format, one resource a line: TYPE NAME path-relative-to-the-list  (# starts a comment).
function(tulv_embed_resources target list_file)
  get_filename_component(list_dir "${list_file}" DIRECTORY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${list_file}")
  file(STRINGS "${list_file}" lines)
  set(asm "/* Generated from ${list_file}. */\n\t.section .rodata.tulv_resources,\"a\",%progbits\n")
  set(decls "")
  set(table "")
  set(deps "")
  set(index 0)
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    endif()
    string(REGEX MATCH "^([A-Za-z0-9_]+)[ \t]+([A-Za-z0-9_]+)[ \t]+(.+)$" ok "${line}")
    if(NOT ok)
      message(FATAL_ERROR "Bad resource line in ${list_file}: ${line}")
    endif()
    string(TOUPPER "${CMAKE_MATCH_1}" type)
    string(TOUPPER "${CMAKE_MATCH_2}" name)
    set(path "${list_dir}/${CMAKE_MATCH_3}")
    if(NOT EXISTS "${path}")
      message(FATAL_ERROR "Resource file missing: ${path}")
    endif()
    set(sym "tulv_resource_${index}")
    string(APPEND asm "\t.balign 16\n${sym}:\n\t.incbin \"${path}\"\n${sym}_end:\n\t.byte 0\n")
    string(APPEND asm "\t.globl ${sym}\n\t.globl ${sym}_end\n\t.hidden ${sym}\n\t.hidden ${sym}_end\n")
    string(APPEND decls "extern \"C\" const std::byte ${sym}[];\nextern \"C\" const std::byte ${sym}_end[];\n")
    string(APPEND table "        {\"${type}\", \"${name}\", {${sym}, ${sym}_end}},\n")
    list(APPEND deps "${path}")
    math(EXPR index "${index} + 1")
  endforeach()
  string(APPEND asm "\t.section .note.GNU-stack,\"\",%progbits\n")

  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}_generated")
  file(CONFIGURE OUTPUT "${out}/embedded.S" CONTENT "${asm}")
  file(CONFIGURE OUTPUT "${out}/embedded_table.cpp" CONTENT
"// Generated from ${list_file}.
#include \"resources/embedded.h\"

#include <cstddef>

${decls}
namespace resources {

const platform::ResourceTable& EmbeddedResources()
{
    static const platform::ResourceTable module({
${table}    });
    return module;
}

} // namespace resources
")
  set_source_files_properties("${out}/embedded.S" PROPERTIES OBJECT_DEPENDS "${deps}")
  add_library(${target} STATIC "${out}/embedded.S" "${out}/embedded_table.cpp")
endfunction()
