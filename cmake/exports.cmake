# The export table (core/export_table.h) is the one place that names the library's exports.
# Its rows have the form
#     SRVC_EXPORT(ordinal, Name, convention, argumentCount, subsystem)
# This file reads the rows at configure time and derives the linker's version script from
# them, so the shared object exports exactly those names plus the ordinal table.

function(vkb_read_export_names table out_names)
    file(STRINGS ${table} rows REGEX "^[ \t]*SRVC_EXPORT\\(")
    set(names "")
    foreach(row IN LISTS rows)
        string(REGEX REPLACE "^[ \t]*SRVC_EXPORT\\([ \t]*[0-9]+[ \t]*,[ \t]*([A-Za-z0-9_]+).*$"
                             "\\1" name "${row}")
        list(APPEND names ${name})
    endforeach()
    set(${out_names} ${names} PARENT_SCOPE)
endfunction()

function(vkb_export_only_table target table)
    vkb_read_export_names(${table} names)
    set(script "{\n  global:\n    VkbOrdinalExports;\n")
    foreach(name IN LISTS names)
        string(APPEND script "    ${name};\n")
    endforeach()
    string(APPEND script "  local:\n    *;\n};\n")
    set(path ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
    file(CONFIGURE OUTPUT ${path} CONTENT "${script}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${table})
    target_link_options(${target} PRIVATE "LINKER:--version-script=${path}" "LINKER:--no-undefined")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${path})
endfunction()
