# JUCE, compiled from Debian's module sources into one static library.
set(JUCE_MODULES_DIR /usr/share/juce/modules CACHE PATH "JUCE module sources")
if(NOT EXISTS ${JUCE_MODULES_DIR}/juce_core/juce_core.cpp)
  message(FATAL_ERROR "JUCE module sources not found in ${JUCE_MODULES_DIR} (package juce-modules-source-data)")
endif()

set(_juce_modules juce_core juce_events juce_audio_basics juce_audio_devices juce_audio_formats juce_dsp)
set(_juce_sources)
foreach(m ${_juce_modules})
  list(APPEND _juce_sources ${JUCE_MODULES_DIR}/${m}/${m}.cpp)
endforeach()

add_library(juce_modules STATIC ${_juce_sources})
target_include_directories(juce_modules SYSTEM PUBLIC ${JUCE_MODULES_DIR})
target_compile_options(juce_modules PRIVATE -w)
if(MQ_SANITIZE STREQUAL "address")
  # Like every other library from Debian's packages, JUCE runs uninstrumented under ASan and UBSan
  # (allocations and the C library stay intercepted): its instrumented build cost more compile time
  # than any other part of the tree. Under TSan it stays instrumented, so that its atomics and
  # threads are seen.
  target_compile_options(juce_modules PRIVATE -fno-sanitize=all)
endif()
target_compile_definitions(juce_modules PUBLIC
  JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
  JUCE_STANDALONE_APPLICATION=1
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_USE_CURL=1
  JUCE_LOAD_CURL_SYMBOLS_LAZILY=1
  JUCE_WEB_BROWSER=0
  JUCE_ALSA=1
  JUCE_JACK=1
  JUCE_USE_FLAC=0
  JUCE_USE_OGGVORBIS=0
  JUCE_USE_MP3AUDIOFORMAT=0
  JUCE_MODAL_LOOPS_PERMITTED=1
  JUCE_ALSA_MIDI_NAME="Moniquor"
  JUCE_JACK_CLIENT_NAME="Moniquor"
  # Release JUCE everywhere: its debug build asserts when no sound hardware exists, and every
  # user of its headers must agree on the setting.
  NDEBUG=1)
foreach(m ${_juce_modules})
  target_compile_definitions(juce_modules PUBLIC JUCE_MODULE_AVAILABLE_${m}=1)
endforeach()
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
target_include_directories(juce_modules SYSTEM PRIVATE ${CURL_INCLUDE_DIRS})
target_link_libraries(juce_modules PUBLIC PkgConfig::ALSA ZLIB::ZLIB Threads::Threads ${CMAKE_DL_LIBS} rt)
