# The game's font: Noto Sans CJK JP (SIL Open Font License 1.1), cut down at
# build time to the characters the game can show.
#
# The full collection is 19.5 MB. Two steps keep only what is needed:
# CollectFontCharacters.cmake gathers a fixed character list, every
# character of the **/*.csv and **/*.json files of a text folder and those
# of the game's C++ sources (the strings it draws) into one text file, and
# hb-subset keeps those glyphs of face 0 (Japanese) of the
# Regular collection. The Bold one keeps only what is drawn in bold
# (CollectBoldCharacters.cmake: <b> spans in the given folders, and JSON
# strings the game sets in bold), a tenth of the regular subset. The results
# land in <build>/fonts/ beside <build>/bin/, where the program looks for them
# (FindGameFonts), with the licence text that must travel with them.
#
# EARLY_FILES also makes GameFont-Regular-Early.otf: the fixed list, the
# sources' characters and those of just these files (the web page's first download carries it,
# and the whole regular subset follows in the background; FontLibrary draws
# from it until that is there).
#
# What the font must carry is the game's business, so the engine only offers
# the step; the game's build calls it with its own inputs:
#   oboro_font_subset(CHARACTERS <list file> TEXT_FOLDER <story folder> [SOURCE_FOLDERS <folders>]
#                     BOLD_FOLDERS <folders> [BOLD_JSON_STRINGS <file> <key> ...]
#                     [EARLY_FILES <files>])
# It makes the target oboro_fonts, which the engine's text library and the
# engine's tests and benchmarks wait for.

set(OBORO_FONT_SOURCE_DIRECTORY "/usr/share/fonts/opentype/noto" CACHE PATH
  "Folder holding NotoSansCJK-Regular.ttc and NotoSansCJK-Bold.ttc (Debian package fonts-noto-cjk)")
find_program(OBORO_HB_SUBSET hb-subset)
if(NOT OBORO_HB_SUBSET)
  message(FATAL_ERROR "hb-subset not found: install the Debian package libharfbuzz-bin (tools/install-deps does)")
endif()
foreach(weight Regular Bold)
  if(NOT EXISTS "${OBORO_FONT_SOURCE_DIRECTORY}/NotoSansCJK-${weight}.ttc")
    message(FATAL_ERROR "${OBORO_FONT_SOURCE_DIRECTORY}/NotoSansCJK-${weight}.ttc not found: install fonts-noto-cjk")
  endif()
endforeach()

set(OBORO_ENGINE_TEXT_FOLDER "${CMAKE_CURRENT_LIST_DIR}" CACHE INTERNAL "The engine's text folder")

function(oboro_font_subset)
  cmake_parse_arguments(ARG "" "CHARACTERS;TEXT_FOLDER" "SOURCE_FOLDERS;BOLD_FOLDERS;BOLD_JSON_STRINGS;EARLY_FILES" ${ARGN})
  if(NOT ARG_CHARACTERS OR NOT ARG_TEXT_FOLDER OR NOT ARG_BOLD_FOLDERS)
    message(FATAL_ERROR "oboro_font_subset wants CHARACTERS <file>, TEXT_FOLDER <folder> and BOLD_FOLDERS <folders>")
  endif()
  set(oboro_text_folder "${OBORO_ENGINE_TEXT_FOLDER}")
  set(oboro_font_directory "${CMAKE_BINARY_DIR}/fonts")
  set(oboro_font_characters "${oboro_font_directory}/characters.txt")

  # Configure-time list for dependency tracking only; CONFIGURE_DEPENDS makes a
  # new story file re-run the glob, and the script globs again itself.
  file(GLOB_RECURSE oboro_story_files CONFIGURE_DEPENDS
    "${ARG_TEXT_FOLDER}/*.csv" "${ARG_TEXT_FOLDER}/*.json")
  set(code_files)
  foreach(folder IN LISTS ARG_SOURCE_FOLDERS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${folder}/*.cpp" "${folder}/*.h")
    list(FILTER found EXCLUDE REGEX "_(test|bench)\\.cpp$")
    list(APPEND code_files ${found})
  endforeach()
  string(REPLACE ";" "|" source_folders "${ARG_SOURCE_FOLDERS}")

  add_custom_command(
    OUTPUT "${oboro_font_characters}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${oboro_font_directory}"
    COMMAND "${CMAKE_COMMAND}"
      "-DINTERFACE_CHARACTERS=${ARG_CHARACTERS}"
      "-DRESOURCE_DIRECTORY=${ARG_TEXT_FOLDER}"
      "-DSOURCE_FOLDERS=${source_folders}"
      "-DOUTPUT=${oboro_font_characters}"
      -P "${oboro_text_folder}/CollectFontCharacters.cmake"
    DEPENDS "${oboro_text_folder}/CollectFontCharacters.cmake" "${ARG_CHARACTERS}"
      ${oboro_story_files} ${code_files}
    COMMENT "Collecting the characters the font must carry"
    VERBATIM)

  set(bold_characters "${oboro_font_directory}/bold-characters.txt")
  set(bold_sources)
  foreach(folder IN LISTS ARG_BOLD_FOLDERS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${folder}/*.cpp" "${folder}/*.h" "${folder}/*.csv" "${folder}/*.json")
    list(APPEND bold_sources ${found})
  endforeach()
  set(json_files)
  foreach(entry IN LISTS ARG_BOLD_JSON_STRINGS)
    if(entry MATCHES "\\.json$")
      list(APPEND json_files "${entry}")
    endif()
  endforeach()
  string(REPLACE ";" "|" bold_folders "${ARG_BOLD_FOLDERS}")
  string(REPLACE ";" "|" bold_json "${ARG_BOLD_JSON_STRINGS}")
  add_custom_command(
    OUTPUT "${bold_characters}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${oboro_font_directory}"
    COMMAND "${CMAKE_COMMAND}" "-DFOLDERS=${bold_folders}" "-DJSON_STRINGS=${bold_json}"
      "-DOUTPUT=${bold_characters}" -P "${oboro_text_folder}/CollectBoldCharacters.cmake"
    DEPENDS "${oboro_text_folder}/CollectBoldCharacters.cmake" ${bold_sources} ${json_files}
    COMMENT "Collecting the characters the bold font must carry"
    VERBATIM)

  set(oboro_font_outputs)
  set(subsets "Regular|Regular|${oboro_font_characters}" "Bold|Bold|${bold_characters}")
  if(ARG_EARLY_FILES)
    set(early_characters "${oboro_font_directory}/early-characters.txt")
    string(REPLACE ";" "|" early_files "${ARG_EARLY_FILES}")
    add_custom_command(
      OUTPUT "${early_characters}"
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${oboro_font_directory}"
      COMMAND "${CMAKE_COMMAND}" "-DINTERFACE_CHARACTERS=${ARG_CHARACTERS}" "-DSTORY_FILES=${early_files}"
        "-DSOURCE_FOLDERS=${source_folders}" "-DOUTPUT=${early_characters}"
        -P "${oboro_text_folder}/CollectFontCharacters.cmake"
      DEPENDS "${oboro_text_folder}/CollectFontCharacters.cmake" "${ARG_CHARACTERS}" ${ARG_EARLY_FILES} ${code_files}
      COMMENT "Collecting the characters of the early font"
      VERBATIM)
    list(APPEND subsets "Regular-Early|Regular|${early_characters}")
  endif()
  foreach(subset IN LISTS subsets)
    string(REPLACE "|" ";" subset "${subset}")
    list(GET subset 0 name)
    list(GET subset 1 weight)
    list(GET subset 2 characters)
    set(output "${oboro_font_directory}/GameFont-${name}.otf")
    # Every name record stays: the copyright and licence records are how the
    # licence travels inside the file.
    add_custom_command(
      OUTPUT "${output}"
      COMMAND "${OBORO_HB_SUBSET}" --face-index=0 "--name-IDs=*"
        "--text-file=${characters}" "--output-file=${output}"
        "${OBORO_FONT_SOURCE_DIRECTORY}/NotoSansCJK-${weight}.ttc"
      DEPENDS "${characters}" "${OBORO_FONT_SOURCE_DIRECTORY}/NotoSansCJK-${weight}.ttc"
      COMMENT "Subsetting GameFont-${name}.otf"
      VERBATIM)
    list(APPEND oboro_font_outputs "${output}")
  endforeach()

  add_custom_command(
    OUTPUT "${oboro_font_directory}/FontLicence.txt"
    COMMAND "${CMAKE_COMMAND}" -E copy "${oboro_text_folder}/FontLicence.txt" "${oboro_font_directory}/FontLicence.txt"
    DEPENDS "${oboro_text_folder}/FontLicence.txt"
    VERBATIM)
  list(APPEND oboro_font_outputs "${oboro_font_directory}/FontLicence.txt")

  add_custom_target(oboro_fonts ALL DEPENDS ${oboro_font_outputs})
  foreach(target oboro_text engine_tests engine_bench)
    if(TARGET ${target})
      add_dependencies(${target} oboro_fonts)
    endif()
  endforeach()
endfunction()
