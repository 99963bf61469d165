# The built-in font "font-internal": DejaVu Sans from Debian's fonts-dejavu-core, embedded in the
# framework as a byte array generated at build time. Licence: licences/DejaVu-Fonts.txt.
set(MQ_BUILTIN_FONT /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
    CACHE FILEPATH "TrueType face embedded as the built-in font")
if(NOT EXISTS ${MQ_BUILTIN_FONT})
  message(FATAL_ERROR "Built-in font ${MQ_BUILTIN_FONT} not found (package fonts-dejavu-core)")
endif()
set(MQ_BUILTIN_FONT_SOURCE ${CMAKE_BINARY_DIR}/generated/v_BuiltinFontData.cpp)
add_custom_command(
  OUTPUT ${MQ_BUILTIN_FONT_SOURCE}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${MQ_BUILTIN_FONT} -DOUTPUT=${MQ_BUILTIN_FONT_SOURCE}
          -DNAMESPACE=v -DSYMBOL=kBuiltinFontData -P ${CMAKE_SOURCE_DIR}/cmake/EmbedFile.cmake
  DEPENDS ${MQ_BUILTIN_FONT} ${CMAKE_SOURCE_DIR}/cmake/EmbedFile.cmake
  COMMENT "Embedding the built-in font"
  VERBATIM)
target_sources(v PRIVATE ${MQ_BUILTIN_FONT_SOURCE})
