# The export table (core/export_table.h) is the one place that names the library's exports.
# Its rows have the form
#     SRVC_EXPORT(ordinal, Name, convention, argumentCount, subsystem)
#     SRVC_EXPORT_ALIAS(ordinal, Name, convention, argumentCount, subsystem, Target)
# the second for a second name and ordinal of Target's entry point. This file reads the rows
# at configure time and derives the linker's version script from them, so the shared object
# exports exactly those names plus the ordinal table.

# A row of the table: the macro's name, then its opening parenthesis and the ordinal (so that
# the table's own definition of the alias macro is no row).
set(VKB_EXPORT_ROW "^[ \t]*SRVC_EXPORT(_ALIAS)?\\([ \t]*[0-9]")

function(vkb_read_export_names table out_names)
    file(STRINGS ${table} rows REGEX "${VKB_EXPORT_ROW}")
    set(names "")
    foreach(row IN LISTS rows)
        string(REGEX REPLACE
                   "^[ \t]*SRVC_EXPORT(_ALIAS)?\\([ \t]*[0-9]+[ \t]*,[ \t]*([A-Za-z0-9_]+).*$"
                   "\\2" name "${row}")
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
    target_link_options(${target} PRIVATE "LINKER:--version-script=${path}" ${VKB_NO_UNDEFINED})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${path})
endfunction()

# The Windows form: a module-definition file with every export under its decorated name
# (Name@bytes for stdcall on 32-bit Windows, the plain name for cdecl and on x86-64, where
# nothing is decorated) and its ordinal, linked with --kill-at so that the DLL exports the
# undecorated names. An alias row is written as an alias of its
# target's code (Name@bytes = Target@bytes), so that both names and ordinals reach one
# address; a target that no earlier row exports, or one called otherwise, stops the
# configuration.
#
# The import libraries are made from the same rows, written as a second module-definition
# file with every name decorated and no alias (${target}.def, which ships beside them):
# lib${target}.dll.a by dlltool -k for MinGW, replacing the one the linker writes, which names
# the decorated exports that --kill-at removed, and ${target}.lib by llvm-dlltool -k for
# Microsoft's linker. In both a client's reference to the decorated name (what a client
# compiled from the header imports) binds to the undecorated export.
function(vkb_export_def target table)
    file(STRINGS ${table} rows REGEX "${VKB_EXPORT_ROW}")
    set(link_def "LIBRARY ${target}.dll\nEXPORTS\n")
    set(import_def "LIBRARY ${target}.dll\nEXPORTS\n")
    set(row_pattern
        "^[ \t]*SRVC_EXPORT(_ALIAS)?\\([ \t]*([0-9]+)[ \t]*,[ \t]*([A-Za-z0-9_]+)[ \t]*,[ \t]*([a-z]+)[ \t]*,[ \t]*(-?[0-9]+).*$")
    set(alias_pattern "^[ \t]*SRVC_EXPORT_ALIAS\\(.*,[ \t]*([A-Za-z0-9_]+)[ \t]*\\)")
    foreach(row IN LISTS rows)
        string(REGEX REPLACE "${row_pattern}" "\\2;\\3;\\4;\\5" fields "${row}")
        list(GET fields 0 ordinal)
        list(GET fields 1 name)
        list(GET fields 2 convention)
        list(GET fields 3 arguments)
        if(convention STREQUAL "stdcall" AND VKB_STDCALL_DECORATED)
            math(EXPR bytes "${arguments} * 4")
            set(decorated "${name}@${bytes}")
        else()
            set(decorated "${name}")
        endif()
        set(decorated_${name} "${decorated}")
        if(row MATCHES "${alias_pattern}")
            set(target_name "${CMAKE_MATCH_1}")
            if(NOT DEFINED decorated_${target_name})
                message(FATAL_ERROR "${table}: ${name} is an alias of ${target_name}, "
                                    "which no earlier row exports")
            endif()
            string(REGEX REPLACE "^${target_name}" "${name}" expected "${decorated_${target_name}}")
            if(NOT decorated STREQUAL expected)
                message(FATAL_ERROR "${table}: ${name} (${decorated}) is an alias of "
                                    "${target_name} (${decorated_${target_name}}), "
                                    "which is called otherwise")
            endif()
            string(APPEND link_def "    ${decorated} = ${decorated_${target_name}} @${ordinal}\n")
        else()
            string(APPEND link_def "    ${decorated} @${ordinal}\n")
        endif()
        string(APPEND import_def "    ${decorated} @${ordinal}\n")
    endforeach()
    set(link_path ${CMAKE_CURRENT_BINARY_DIR}/${target}-link.def)
    set(import_path ${CMAKE_CURRENT_BINARY_DIR}/${target}.def)
    file(CONFIGURE OUTPUT ${link_path} CONTENT "${link_def}")
    file(CONFIGURE OUTPUT ${import_path} CONTENT "${import_def}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${table})
    vkb_module_def(${target} ${link_path})
    set(msvc_lib ${CMAKE_CURRENT_BINARY_DIR}/${target}.lib)
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_DLLTOOL} -k -d ${import_path} -D $<TARGET_FILE_NAME:${target}>
                -l $<TARGET_LINKER_FILE:${target}>
        COMMAND ${VKB_LLVM_DLLTOOL} -m ${VKB_LLVM_DLLTOOL_MACHINE} -k -d ${import_path}
                -D $<TARGET_FILE_NAME:${target}> -l ${msvc_lib}
        BYPRODUCTS ${msvc_lib}
        COMMENT "import libraries of ${target} from the export table"
        VERBATIM)
    set_target_properties(${target} PROPERTIES VKB_IMPORT_DEF ${import_path}
                                               VKB_MSVC_IMPORT_LIBRARY ${msvc_lib})
endfunction()

# A module's exports from its .def (the library's, or a plug-in's or transport's own), linked
# with --kill-at. A .def of the tree names stdcall functions as 32-bit Windows decorates them
# (Name@bytes); where nothing is decorated (x86-64) the build links a copy with the plain
# names. No decorated name is ever resolved to an undecorated symbol behind the .def's back
# (--disable-stdcall-fixup): a name must match its function's symbol as the compiler made it.
# GNU ld writes the export directory itself; its ordinal base is the lowest ordinal (300 for
# the library, whose directory has 153 slots). lld (the clang build) would start every
# directory at ordinal 0, so for it dlltool writes the directory from the same .def into an
# object of its own (.edata), which lld takes instead of making one.
function(vkb_module_def target def)
    if(NOT VKB_STDCALL_DECORATED)
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${def})
        file(READ ${def} text)
        string(REGEX REPLACE "([A-Za-z0-9_])@[0-9]+" "\\1" text "${text}")
        get_filename_component(name ${def} NAME)
        set(def ${CMAKE_CURRENT_BINARY_DIR}/${target}-plain-${name})
        file(CONFIGURE OUTPUT ${def} CONTENT "${text}")
    endif()
    if(VKB_WINDOWS_LINKER STREQUAL "lld")
        set(exports ${CMAKE_CURRENT_BINARY_DIR}/${target}-exports.o)
        vkb_binary_file_name(${target} file base)
        add_custom_command(OUTPUT ${exports}
            COMMAND ${CMAKE_DLLTOOL} -k -d ${def} -D ${file} -e ${exports}
            DEPENDS ${def}
            COMMENT "export directory of ${target} from ${def}"
            VERBATIM)
        target_sources(${target} PRIVATE ${exports})
    else()
        target_sources(${target} PRIVATE ${def})
    endif()
    target_link_options(${target} PRIVATE "LINKER:--kill-at" "LINKER:--no-undefined"
                        "LINKER:--disable-stdcall-fixup")
endfunction()
