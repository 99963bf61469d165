# The built-in font "font-internal": DejaVu Sans from Debian's fonts-dejavu-core, embedded in the
# framework at build time as mq_builtin_font. Licence: licences/DejaVu-Fonts.txt.
include(${CMAKE_SOURCE_DIR}/cmake/Embed.cmake)
set(MQ_BUILTIN_FONT /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
    CACHE FILEPATH "TrueType face embedded as the built-in font")
if(NOT EXISTS ${MQ_BUILTIN_FONT})
  message(FATAL_ERROR "Built-in font ${MQ_BUILTIN_FONT} not found (package fonts-dejavu-core)")
endif()
set(MQ_BUILTIN_FONT_SOURCES)
mq_embed_file(${MQ_BUILTIN_FONT} mq_builtin_font MQ_BUILTIN_FONT_SOURCES)
target_sources(v PRIVATE ${MQ_BUILTIN_FONT_SOURCES})
