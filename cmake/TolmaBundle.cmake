# Builds the launcher's resource bundle as one object file.
#
# The bundle carries three model programs of up to tens of MB each, so it goes
# through rcc's two-pass "big resources" path: pass 1 writes only the tree,
# the names and an empty data array, which the compiler handles cheaply, and
# pass 2 patches the compressed data straight into the compiled object.
#
# tolma_add_bundle(<target> MODEL_FILES <file>... [DEPENDS <target>...])
#   Stages resources.qrc with the committed artwork, the English translation
#   compiled from its source and the given model programs, one per name of
#   TOLMA_MODELS in that order (embedded as exe/<name>.exe), and makes
#   <target>, an interface library
#   that adds the bundle's object to every executable that links it. The
#   object registers the bundle from a static initializer.

set(TOLMA_RESOURCES_DIR ${CMAKE_CURRENT_LIST_DIR}/../resources)
get_filename_component(TOLMA_RESOURCES_DIR ${TOLMA_RESOURCES_DIR} ABSOLUTE)

set(TOLMA_IMAGES
    CH_Main.bmp EN_Main.bmp
    ok_normal.bmp ok_foucs.bmp EN_ok_Normal.bmp EN_ok_Focus.bmp
    close_normal.bmp close_focus.bmp
    combtn_normal.bmp combtn__focus.bmp)

# zlib at its default level, stored compressed only when that saves at least
# 70 %, bundle format 1: the settings the bundle is specified with, spelled
# out because newer rcc builds default to zstd and format 3.
set(TOLMA_RCC_OPTIONS --compress-algo zlib --threshold 70 --format-version 1)

function(tolma_add_bundle target)
    cmake_parse_arguments(ARG "" "" "MODEL_FILES;DEPENDS" ${ARGN})
    set(stage ${CMAKE_CURRENT_BINARY_DIR}/${target}_stage)
    set(qrc ${stage}/resources.qrc)
    set(staged)

    configure_file(${TOLMA_RESOURCES_DIR}/resources.qrc ${qrc} COPYONLY)
    foreach(image ${TOLMA_IMAGES})
        configure_file(${TOLMA_RESOURCES_DIR}/Images/${image} ${stage}/Images/${image} COPYONLY)
        list(APPEND staged ${stage}/Images/${image})
    endforeach()

    add_custom_command(OUTPUT ${stage}/QT_English.qm
        COMMAND Qt5::lrelease -silent ${TOLMA_RESOURCES_DIR}/QT_English.ts -qm ${stage}/QT_English.qm
        DEPENDS ${TOLMA_RESOURCES_DIR}/QT_English.ts
        VERBATIM)
    list(APPEND staged ${stage}/QT_English.qm)

    list(LENGTH TOLMA_MODELS count)
    list(LENGTH ARG_MODEL_FILES given)
    if(NOT count EQUAL given)
        message(FATAL_ERROR "tolma_add_bundle: ${count} model programs expected, ${given} given")
    endif()
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
        list(GET TOLMA_MODELS ${i} name)
        list(GET ARG_MODEL_FILES ${i} file)
        add_custom_command(OUTPUT ${stage}/exe/${name}.exe
            COMMAND ${CMAKE_COMMAND} -E copy ${file} ${stage}/exe/${name}.exe
            DEPENDS ${file} ${ARG_DEPENDS}
            VERBATIM)
        list(APPEND staged ${stage}/exe/${name}.exe)
    endforeach()

    set(pass1 ${CMAKE_CURRENT_BINARY_DIR}/${target}_qrc_pass1.cpp)
    set(object ${CMAKE_CURRENT_BINARY_DIR}/${target}_qrc${CMAKE_CXX_OUTPUT_EXTENSION})

    add_custom_command(OUTPUT ${pass1}
        COMMAND Qt5::rcc ${TOLMA_RCC_OPTIONS} --name resources --pass 1 --output ${pass1} ${qrc}
        DEPENDS ${qrc} ${staged}
        VERBATIM)
    add_library(${target}_pass1 OBJECT ${pass1})
    set_target_properties(${target}_pass1 PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
    target_link_libraries(${target}_pass1 PRIVATE Qt5::Core)

    add_custom_command(OUTPUT ${object}
        COMMAND Qt5::rcc ${TOLMA_RCC_OPTIONS} --name resources --pass 2
                --temp $<TARGET_OBJECTS:${target}_pass1> --output ${object} ${qrc}
        DEPENDS ${target}_pass1 $<TARGET_OBJECTS:${target}_pass1> ${staged}
        VERBATIM)
    add_custom_target(${target}_object DEPENDS ${object})

    add_library(${target} INTERFACE)
    target_sources(${target} INTERFACE ${object})
    add_dependencies(${target} ${target}_object)
    set_source_files_properties(${object} PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
endfunction()
