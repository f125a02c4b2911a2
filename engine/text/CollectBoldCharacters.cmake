# Writes the characters the bold font has to carry into one UTF-8 file for
# hb-subset: printable ASCII, everything between <b> and </b> in the sources
# and story files under the given folders, and the strings named by JSON
# keys whose text the game draws in bold (the credits' title). Bold is rare
# in this game, so the bold font is a small fraction of the regular one; a
# character it lacks is drawn in synthesised bold from the regular font
# (FontLibrary), never as a missing glyph.
#
#   cmake -DFOLDERS=<dir>[|<dir>...] -DJSON_STRINGS=<file>|<key>[|<file>|<key>...] -DOUTPUT=<file>
#         -P CollectBoldCharacters.cmake

foreach(required FOLDERS OUTPUT)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "CollectBoldCharacters.cmake needs -D${required}=...")
  endif()
endforeach()

set(characters "")
foreach(code RANGE 32 126)
  string(ASCII ${code} character)
  string(APPEND characters "${character}")
endforeach()

string(REPLACE "|" ";" folders "${FOLDERS}")
set(files)
foreach(folder IN LISTS folders)
  file(GLOB_RECURSE found "${folder}/*.cpp" "${folder}/*.h" "${folder}/*.csv" "${folder}/*.json")
  list(APPEND files ${found})
endforeach()
list(SORT files)
foreach(source IN LISTS files)
  file(READ "${source}" content)
  # A span holding another tag (<b><color=…>…</color></b>) is cut at the
  # tag; the rest of it falls back to synthesised bold.
  string(REGEX MATCHALL "<b>[^<]*" spans "${content}")
  foreach(span IN LISTS spans)
    string(APPEND characters "\n${span}")
  endforeach()
endforeach()

string(REPLACE "|" ";" pairs "${JSON_STRINGS}")
list(LENGTH pairs pairCount)
if(pairCount GREATER 0)
  math(EXPR last "${pairCount} - 1")
  foreach(index RANGE 0 ${last} 2)
    math(EXPR keyIndex "${index} + 1")
    list(GET pairs ${index} jsonFile)
    list(GET pairs ${keyIndex} key)
    file(READ "${jsonFile}" content)
    string(JSON value ERROR_VARIABLE problem GET "${content}" "${key}")
    if(problem)
      message(FATAL_ERROR "${jsonFile}: no string \"${key}\" for the bold font (${problem})")
    endif()
    string(APPEND characters "\n${value}")
  endforeach()
endif()

# Rewriting an unchanged file would make every build subset the font again.
file(WRITE "${OUTPUT}.new" "${characters}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
