# The game's font: Noto Sans CJK JP (SIL Open Font License 1.1), cut down at
# build time to the characters the game can show.
#
# The full collection is 19.5 MB. Two steps keep only what is needed:
# CollectFontCharacters.cmake gathers a fixed character list and every
# character of the **/*.csv and **/*.json files of a text folder into one
# text file, and hb-subset keeps those glyphs of face 0 (Japanese) of the
# Regular and the Bold collection. The results land in <build>/fonts/ beside
# <build>/bin/, where the program looks for them (FindGameFonts), with the
# licence text that must travel with them.
#
# What the font must carry is the game's business, so the engine only offers
# the step; the game's build calls it with its own inputs:
#   oboro_font_subset(CHARACTERS <list file> TEXT_FOLDER <story folder>)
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
  cmake_parse_arguments(ARG "" "CHARACTERS;TEXT_FOLDER" "" ${ARGN})
  if(NOT ARG_CHARACTERS OR NOT ARG_TEXT_FOLDER)
    message(FATAL_ERROR "oboro_font_subset wants CHARACTERS <file> and TEXT_FOLDER <folder>")
  endif()
  set(oboro_text_folder "${OBORO_ENGINE_TEXT_FOLDER}")
  set(oboro_font_directory "${CMAKE_BINARY_DIR}/fonts")
  set(oboro_font_characters "${oboro_font_directory}/characters.txt")

  # Configure-time list for dependency tracking only; CONFIGURE_DEPENDS makes a
  # new story file re-run the glob, and the script globs again itself.
  file(GLOB_RECURSE oboro_story_files CONFIGURE_DEPENDS
    "${ARG_TEXT_FOLDER}/*.csv" "${ARG_TEXT_FOLDER}/*.json")

  add_custom_command(
    OUTPUT "${oboro_font_characters}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${oboro_font_directory}"
    COMMAND "${CMAKE_COMMAND}"
      "-DINTERFACE_CHARACTERS=${ARG_CHARACTERS}"
      "-DRESOURCE_DIRECTORY=${ARG_TEXT_FOLDER}"
      "-DOUTPUT=${oboro_font_characters}"
      -P "${oboro_text_folder}/CollectFontCharacters.cmake"
    DEPENDS "${oboro_text_folder}/CollectFontCharacters.cmake" "${ARG_CHARACTERS}"
      ${oboro_story_files}
    COMMENT "Collecting the characters the font must carry"
    VERBATIM)

  set(oboro_font_outputs)
  foreach(weight Regular Bold)
    set(output "${oboro_font_directory}/GameFont-${weight}.otf")
    # Every name record stays: the copyright and licence records are how the
    # licence travels inside the file.
    add_custom_command(
      OUTPUT "${output}"
      COMMAND "${OBORO_HB_SUBSET}" --face-index=0 "--name-IDs=*"
        "--text-file=${oboro_font_characters}" "--output-file=${output}"
        "${OBORO_FONT_SOURCE_DIRECTORY}/NotoSansCJK-${weight}.ttc"
      DEPENDS "${oboro_font_characters}" "${OBORO_FONT_SOURCE_DIRECTORY}/NotoSansCJK-${weight}.ttc"
      COMMENT "Subsetting GameFont-${weight}.otf"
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
