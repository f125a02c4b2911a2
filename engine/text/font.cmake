# The game's font: Noto Sans CJK JP (SIL Open Font License 1.1), cut down at
# build time to the characters the game can show.
#
# The full collection is 19.5 MB. Two steps keep only what is needed:
# CollectFontCharacters.cmake gathers the interface set (InterfaceCharacters.txt)
# and every character of resources/**/*.csv and resources/**/*.json into one
# text file, and hb-subset keeps those glyphs of face 0 (Japanese) of the
# Regular and the Bold collection. The results land in <build>/fonts/ beside
# <build>/bin/, where the game looks for them (FindGameFonts), with the
# licence text that must travel with them.
#
# Included from engine/CMakeLists.txt:
#   include(${CMAKE_CURRENT_SOURCE_DIR}/text/font.cmake)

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

set(oboro_text_folder "${CMAKE_CURRENT_LIST_DIR}")
get_filename_component(oboro_resource_directory "${CMAKE_CURRENT_LIST_DIR}/../../resources" ABSOLUTE)
set(oboro_font_directory "${CMAKE_BINARY_DIR}/fonts")
set(oboro_font_characters "${oboro_font_directory}/characters.txt")

# Configure-time list for dependency tracking only; CONFIGURE_DEPENDS makes a
# new story file re-run the glob, and the script globs again itself.
file(GLOB_RECURSE oboro_story_files CONFIGURE_DEPENDS
  "${oboro_resource_directory}/*.csv" "${oboro_resource_directory}/*.json")

add_custom_command(
  OUTPUT "${oboro_font_characters}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${oboro_font_directory}"
  COMMAND "${CMAKE_COMMAND}"
    "-DINTERFACE_CHARACTERS=${oboro_text_folder}/InterfaceCharacters.txt"
    "-DRESOURCE_DIRECTORY=${oboro_resource_directory}"
    "-DOUTPUT=${oboro_font_characters}"
    -P "${oboro_text_folder}/CollectFontCharacters.cmake"
  DEPENDS "${oboro_text_folder}/CollectFontCharacters.cmake" "${oboro_text_folder}/InterfaceCharacters.txt"
    ${oboro_story_files}
  COMMENT "Collecting the characters the font must carry"
  VERBATIM)

set(oboro_font_outputs)
foreach(weight Regular Bold)
  set(output "${oboro_font_directory}/OboroSans-${weight}.otf")
  # Every name record stays: the copyright and licence records are how the
  # licence travels inside the file.
  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${OBORO_HB_SUBSET}" --face-index=0 "--name-IDs=*"
      "--text-file=${oboro_font_characters}" "--output-file=${output}"
      "${OBORO_FONT_SOURCE_DIRECTORY}/NotoSansCJK-${weight}.ttc"
    DEPENDS "${oboro_font_characters}" "${OBORO_FONT_SOURCE_DIRECTORY}/NotoSansCJK-${weight}.ttc"
    COMMENT "Subsetting OboroSans-${weight}.otf"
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

# Runs when the including folder is done, so the engine targets exist
# wherever in engine/CMakeLists.txt this file is included.
function(oboro_connect_fonts)
  foreach(target oboro_engine engine_tests engine_bench)
    if(TARGET ${target})
      add_dependencies(${target} oboro_fonts)
    endif()
  endforeach()
  # The coverage test reads the same inputs the subset was made from.
  if(TARGET engine_tests)
    target_compile_definitions(engine_tests PRIVATE
      "OBORO_FONT_DIRECTORY=\"${oboro_font_directory}\""
      "OBORO_RESOURCE_DIRECTORY=\"${oboro_resource_directory}\""
      "OBORO_INTERFACE_CHARACTERS=\"${oboro_text_folder}/InterfaceCharacters.txt\"")
  endif()
endfunction()
cmake_language(DEFER CALL oboro_connect_fonts)
