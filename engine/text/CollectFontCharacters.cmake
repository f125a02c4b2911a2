# Writes every character the shipped font has to carry into one UTF-8 file
# for hb-subset: the fixed interface set plus the whole text of every story
# file (CSV and JSON) under the resource folder. Duplicates are harmless, so
# files are appended whole; tags and field names only add ASCII, which the
# interface set holds anyway. JSON may spell a character as \uXXXX (or as a
# surrogate pair), so those escapes are decoded and appended as well.
# STORY_FILES in place of RESOURCE_DIRECTORY takes just the files named.
# SOURCE_FOLDERS adds the text of the C++ sources under them (the strings
# the code draws; tests and benchmarks left out).
#
#   cmake -DINTERFACE_CHARACTERS=<file> -DRESOURCE_DIRECTORY=<dir> -DOUTPUT=<file> -P CollectFontCharacters.cmake
#   cmake -DINTERFACE_CHARACTERS=<file> -DSTORY_FILES=<file>[|<file>...] -DOUTPUT=<file> -P CollectFontCharacters.cmake

foreach(required INTERFACE_CHARACTERS OUTPUT)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "CollectFontCharacters.cmake needs -D${required}=...")
  endif()
endforeach()
if(NOT DEFINED RESOURCE_DIRECTORY AND NOT DEFINED STORY_FILES)
  message(FATAL_ERROR "CollectFontCharacters.cmake needs -DRESOURCE_DIRECTORY=... or -DSTORY_FILES=...")
endif()

# Appends the UTF-8 bytes of one code point to the variable named `out`.
function(append_utf8 out codePoint)
  set(bytes)
  if(codePoint LESS 128)
    list(APPEND bytes ${codePoint})
  elseif(codePoint LESS 2048)
    math(EXPR b0 "0xC0 | (${codePoint} >> 6)")
    math(EXPR b1 "0x80 | (${codePoint} & 0x3F)")
    list(APPEND bytes ${b0} ${b1})
  elseif(codePoint LESS 65536)
    math(EXPR b0 "0xE0 | (${codePoint} >> 12)")
    math(EXPR b1 "0x80 | ((${codePoint} >> 6) & 0x3F)")
    math(EXPR b2 "0x80 | (${codePoint} & 0x3F)")
    list(APPEND bytes ${b0} ${b1} ${b2})
  else()
    math(EXPR b0 "0xF0 | (${codePoint} >> 18)")
    math(EXPR b1 "0x80 | ((${codePoint} >> 12) & 0x3F)")
    math(EXPR b2 "0x80 | ((${codePoint} >> 6) & 0x3F)")
    math(EXPR b3 "0x80 | (${codePoint} & 0x3F)")
    list(APPEND bytes ${b0} ${b1} ${b2} ${b3})
  endif()
  string(ASCII ${bytes} encoded)
  set(${out} "${${out}}${encoded}" PARENT_SCOPE)
endfunction()

set(hex "[0-9A-Fa-f]")
set(surrogatePair "\\\\u[dD][89abAB]${hex}${hex}\\\\u[dD][c-fC-F]${hex}${hex}")
set(singleEscape "\\\\u${hex}${hex}${hex}${hex}")

file(READ "${INTERFACE_CHARACTERS}" characters)
if(DEFINED STORY_FILES)
  string(REPLACE "|" ";" storyFiles "${STORY_FILES}")
else()
  file(GLOB_RECURSE storyFiles "${RESOURCE_DIRECTORY}/*.csv" "${RESOURCE_DIRECTORY}/*.json")
endif()
list(SORT storyFiles)
if(DEFINED SOURCE_FOLDERS AND NOT SOURCE_FOLDERS STREQUAL "")
  string(REPLACE "|" ";" sourceFolders "${SOURCE_FOLDERS}")
  foreach(folder IN LISTS sourceFolders)
    file(GLOB_RECURSE sources "${folder}/*.cpp" "${folder}/*.h")
    list(FILTER sources EXCLUDE REGEX "_(test|bench)\\.cpp$")
    list(SORT sources)
    foreach(source IN LISTS sources)
      file(READ "${source}" content)
      string(APPEND characters "\n${content}")
    endforeach()
  endforeach()
endif()
foreach(storyFile IN LISTS storyFiles)
  file(READ "${storyFile}" content)
  string(APPEND characters "\n${content}")
  if(storyFile MATCHES "\\.json$")
    string(REGEX MATCHALL "${surrogatePair}|${singleEscape}" escapes "${content}")
    list(REMOVE_DUPLICATES escapes)
    set(decoded)
    foreach(sequence IN LISTS escapes)
      string(SUBSTRING "${sequence}" 2 4 first)
      math(EXPR codePoint "0x${first}")
      string(LENGTH "${sequence}" sequenceLength)
      if(sequenceLength EQUAL 12)
        string(SUBSTRING "${sequence}" 8 4 second)
        math(EXPR codePoint "0x10000 + ((${codePoint} - 0xD800) << 10) + (0x${second} - 0xDC00)")
      elseif(codePoint GREATER_EQUAL 0xD800 AND codePoint LESS 0xE000)
        continue()  # A lone surrogate names no character.
      endif()
      append_utf8(decoded ${codePoint})
    endforeach()
    string(APPEND characters "\n${decoded}")
  endif()
endforeach()

# Rewriting an unchanged file would make every build subset the fonts again.
file(WRITE "${OUTPUT}.new" "${characters}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
