# The built-in resource pack: the GLSL sources in v/v/shaders compiled to SPIR-V (debug names kept),
# put into the pack's XML template, zlib-compressed and embedded into `v` as
# mq_builtin_resource_pack / mq_builtin_resource_pack_size.
find_program(MQ_GLSLANG_VALIDATOR glslangValidator REQUIRED)
find_package(Python3 COMPONENTS Interpreter REQUIRED)
include(${CMAKE_SOURCE_DIR}/cmake/Embed.cmake)

set(MQ_SHADER_SOURCE_DIR ${CMAKE_SOURCE_DIR}/v/v/shaders)
set(MQ_SHADER_OUTPUT_DIR ${CMAKE_BINARY_DIR}/generated/shaders)
file(MAKE_DIRECTORY ${MQ_SHADER_OUTPUT_DIR})

file(GLOB MQ_SHADER_STAGES CONFIGURE_DEPENDS ${MQ_SHADER_SOURCE_DIR}/*.vert ${MQ_SHADER_SOURCE_DIR}/*.frag)
file(GLOB MQ_SHADER_TEXTS CONFIGURE_DEPENDS ${MQ_SHADER_SOURCE_DIR}/*.glsl)
set(MQ_SHADER_MODULES)
foreach(stage ${MQ_SHADER_STAGES})
  get_filename_component(name ${stage} NAME)
  set(module ${MQ_SHADER_OUTPUT_DIR}/${name}.spv)
  add_custom_command(
    OUTPUT ${module}
    COMMAND ${MQ_GLSLANG_VALIDATOR} -V --target-env vulkan1.0 --quiet -o ${module} ${stage}
    DEPENDS ${stage}
    COMMENT "Compiling shader ${name}"
    VERBATIM)
  list(APPEND MQ_SHADER_MODULES ${module})
endforeach()

set(MQ_SHADER_PACK ${MQ_SHADER_OUTPUT_DIR}/builtin_pack.xml.z)
add_custom_command(
  OUTPUT ${MQ_SHADER_PACK} ${MQ_SHADER_OUTPUT_DIR}/builtin_pack.xml
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/make_shader_pack.py
          --template ${MQ_SHADER_SOURCE_DIR}/builtin_pack.xml
          --spirv-dir ${MQ_SHADER_OUTPUT_DIR} --source-dir ${MQ_SHADER_SOURCE_DIR}
          --xml ${MQ_SHADER_OUTPUT_DIR}/builtin_pack.xml --out ${MQ_SHADER_PACK}
  DEPENDS ${MQ_SHADER_SOURCE_DIR}/builtin_pack.xml ${CMAKE_SOURCE_DIR}/cmake/make_shader_pack.py
          ${MQ_SHADER_MODULES} ${MQ_SHADER_TEXTS}
  COMMENT "Building the built-in resource pack"
  VERBATIM)

set(MQ_SHADER_PACK_SOURCES)
mq_embed_file(${MQ_SHADER_PACK} mq_builtin_resource_pack MQ_SHADER_PACK_SOURCES)
target_sources(v PRIVATE ${MQ_SHADER_PACK_SOURCES})
