cmake_policy(SET CMP0057 NEW)
# Copies the files that live beside the program into the program folder.
# Files the program rewrites while it runs are only seeded: a rebuild must not undo
# a user's choice (the language in use, for example).
# The default configurations (config/defconfig*) are rewritten by File > Save as
# default: a copy the user did not change follows the shipped file; one the user
# saved is never overwritten, and a shipped file that changed since is laid beside
# it (defconfigkd3.shipped.dtu) and named in the build's output. The record of what
# was shipped last (DST/.shipped-defaults.sha256, in sha256sum's form) tells the two apart.
# Inputs: SRC (folder with the files), DST (program folder).
set(seed_only
  language/config.ini
  bittimer/language/language.json
)
set(user_saved_regex "^config/defconfig[^/]*$")
set(record ${DST}/.shipped-defaults.sha256)

# What was shipped last, from the record: shipped_<name> holds its hash.
set(record_before "")
if(EXISTS ${record})
  file(READ ${record} record_before)
  file(STRINGS ${record} record_lines)
  foreach(line IN LISTS record_lines)
    if(line MATCHES "^([0-9a-f]+)  (.+)$")
      string(MAKE_C_IDENTIFIER "${CMAKE_MATCH_2}" id)
      set(shipped_${id} ${CMAKE_MATCH_1})
    endif()
  endforeach()
endif()

file(GLOB_RECURSE files RELATIVE ${SRC} ${SRC}/*)
list(SORT files)
set(record_after "")
foreach(rel IN LISTS files)
  set(target ${DST}/${rel})
  if(rel IN_LIST seed_only AND EXISTS ${target})
    continue()
  endif()
  get_filename_component(dir ${target} DIRECTORY)
  file(MAKE_DIRECTORY ${dir})
  if(rel MATCHES "${user_saved_regex}" AND EXISTS ${target})
    file(SHA256 ${SRC}/${rel} new)
    file(SHA256 ${target} have)
    string(MAKE_C_IDENTIFIER "${rel}" id)
    set(last "${shipped_${id}}")
    string(APPEND record_after "${new}  ${rel}\n")
    if(have STREQUAL new)
      continue()
    endif()
    if(have STREQUAL last)
      # The copy of an earlier shipped file, untouched: it follows the new one.
      file(COPY_FILE ${SRC}/${rel} ${target})
      continue()
    endif()
    # The user's own default (or one whose origin no record tells): kept. A shipped
    # file it has not seen yet goes beside it, once.
    if(NOT last STREQUAL new)
      get_filename_component(stem ${rel} NAME_WLE)
      get_filename_component(ext ${rel} LAST_EXT)
      set(beside ${dir}/${stem}.shipped${ext})
      file(COPY_FILE ${SRC}/${rel} ${beside})
      get_filename_component(beside_name ${beside} NAME)
      message(NOTICE "Program files: ${rel} in ${DST} is a default saved there, kept as it is; "
                     "the shipped ${rel}, which differs from it, is laid beside it as ${beside_name}.")
    endif()
    continue()
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${SRC}/${rel} ${target})
  if(rel MATCHES "${user_saved_regex}")
    file(SHA256 ${SRC}/${rel} new)
    string(APPEND record_after "${new}  ${rel}\n")
  endif()
endforeach()
if(NOT record_after STREQUAL record_before)
  file(WRITE ${record} "${record_after}")
endif()
