# mq_embed_file(<input> <symbol> <out-var>): generates a C++ source at build time that defines
#   extern const unsigned char <symbol>[]; extern const std::size_t <symbol>_size;
# holding the bytes of <input>, and appends its path to <out-var>.
function(mq_embed_file input symbol outvar)
  set(out ${CMAKE_BINARY_DIR}/generated/embed_${symbol}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${out} -DSYMBOL=${symbol}
            -P ${CMAKE_SOURCE_DIR}/cmake/EmbedScript.cmake
    DEPENDS ${input} ${CMAKE_SOURCE_DIR}/cmake/EmbedScript.cmake
    COMMENT "Embedding ${input}"
    VERBATIM)
  set(${outvar} ${${outvar}} ${out} PARENT_SCOPE)
endfunction()
