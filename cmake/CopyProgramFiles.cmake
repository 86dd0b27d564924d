cmake_policy(SET CMP0057 NEW)
# Copies the files that live beside the program into the program folder.
# Files the program rewrites while it runs are only seeded: a rebuild must not undo
# a user's choice (the language in use, for example).
# Inputs: SRC (folder with the files), DST (program folder).
set(seed_only
  language/config.ini
  bittimer/language/language.json
)
file(GLOB_RECURSE files RELATIVE ${SRC} ${SRC}/*)
foreach(rel IN LISTS files)
  set(target ${DST}/${rel})
  if(rel IN_LIST seed_only AND EXISTS ${target})
    continue()
  endif()
  get_filename_component(dir ${target} DIRECTORY)
  file(MAKE_DIRECTORY ${dir})
  execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${SRC}/${rel} ${target})
endforeach()
