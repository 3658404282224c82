# Everything that makes Tolvane an application a Linux desktop can install:
# the install layout, the desktop entry, icon and AppStream metadata, the
# window icon built into the program, and the Debian package through CPack.
# Included at the end of the top-level CMakeLists.txt, once every target exists.
#
# The installed tree is relocatable: the executables find the SDL libraries in
# ${TOLVANE_PRIVATE_LIBDIR} through an $ORIGIN-relative run path and the UI font
# in share/tolvane/fonts relative to themselves, so it runs from any prefix and
# after being moved.
#
# Install components:
#   application  executables, private SDL libraries, desktop files, documentation
#   font         the UI font (a copy of Noto Sans CJK); the Debian package depends
#                on fonts-noto-cjk instead, where start-up finds the same font
#   debian       files only the Debian package carries (its changelog); never
#                installed by a plain `cmake --install`

set(TOLVANE_APP_ID "app.tolvane.Tolvane")
set(_packaging_dir "${CMAKE_CURRENT_LIST_DIR}")
set(_generated_dir "${CMAKE_BINARY_DIR}/packaging")
set(_icon_png "${_packaging_dir}/${TOLVANE_APP_ID}.png")
set(TOLVANE_PACKAGE_MAINTAINER "The Tolvane developers <packages@tolvane.app>"
    CACHE STRING "Maintainer of the Debian package, as its changelog and control file name it")

# ---------------------------------------------------------------- window icon

add_custom_command(
  OUTPUT "${_generated_dir}/app_icon_png.cpp"
  COMMAND ${CMAKE_COMMAND} -DINPUT=${_icon_png} -DOUTPUT=${_generated_dir}/app_icon_png.cpp
          -DSYMBOL=app_icon_png -P "${_packaging_dir}/embed_bytes.cmake"
  DEPENDS "${_icon_png}" "${_packaging_dir}/embed_bytes.cmake"
  COMMENT "Embedding the application icon")
target_sources(tolvane_app PRIVATE "${_generated_dir}/app_icon_png.cpp")

# ---------------------------------------------------------------- release date

# The date of this version in the AppStream metadata and the Debian changelog.
# It honours SOURCE_DATE_EPOCH, which scripts/package.sh sets from the last
# commit, so that building the same commit twice gives the same files.
string(TIMESTAMP TOLVANE_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP TOLVANE_RELEASE_TIME "%a, %d %b %Y %H:%M:%S +0000" UTC)

# ---------------------------------------------------------------- install rules

set(_executables tolvane)
if(TARGET tolvane-export)
  list(APPEND _executables tolvane-export)
endif()
install(TARGETS ${_executables} RUNTIME DESTINATION bin COMPONENT application)
set(_sdl_libraries SDL3::SDL3-shared SDL3_ttf::SDL3_ttf-shared SDL3_image::SDL3_image-shared)
install(IMPORTED_RUNTIME_ARTIFACTS ${_sdl_libraries} LIBRARY DESTINATION "${TOLVANE_PRIVATE_LIBDIR}"
        COMPONENT application)
# Imported libraries are copied as they are; a stripping install (--strip, and
# CPack's) strips them as it strips the executables.
foreach(library IN LISTS _sdl_libraries)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      set(library \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${TOLVANE_PRIVATE_LIBDIR}/$<TARGET_FILE_NAME:${library}>\")
      execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded \"\${library}\" RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR \"Cannot strip \${library}\")
      endif()
    endif()" COMPONENT application)
endforeach()

install(FILES "${_packaging_dir}/${TOLVANE_APP_ID}.desktop" DESTINATION share/applications
        COMPONENT application)
install(FILES "${_packaging_dir}/${TOLVANE_APP_ID}.svg" DESTINATION share/icons/hicolor/scalable/apps
        COMPONENT application)
install(FILES "${_icon_png}" DESTINATION share/icons/hicolor/256x256/apps COMPONENT application)
configure_file("${_packaging_dir}/${TOLVANE_APP_ID}.metainfo.xml" "${_generated_dir}/${TOLVANE_APP_ID}.metainfo.xml"
               @ONLY)
install(FILES "${_generated_dir}/${TOLVANE_APP_ID}.metainfo.xml" DESTINATION share/metainfo
        COMPONENT application)

# Debian wants manual pages compressed at the highest level and without a time
# stamp (gzip -n), so that the package is reproducible.
function(tolvane_gzip source output)
  execute_process(COMMAND gzip -9nc "${source}" OUTPUT_FILE "${output}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "Cannot compress ${source}")
  endif()
endfunction()
set(_manual_pages tolvane.1)
if(TARGET tolvane-export)
  list(APPEND _manual_pages tolvane-export.1)
endif()
foreach(page IN LISTS _manual_pages)
  tolvane_gzip("${_packaging_dir}/${page}" "${_generated_dir}/${page}.gz")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_packaging_dir}/${page}")
  install(FILES "${_generated_dir}/${page}.gz" DESTINATION share/man/man1 COMPONENT application)
endforeach()
install(FILES "${_packaging_dir}/copyright" DESTINATION share/doc/tolvane COMPONENT application)

if(EXISTS "${TOLVANE_FONT_SOURCE}")
  install(FILES "${TOLVANE_FONT_SOURCE}" DESTINATION share/tolvane/fonts RENAME "${TOLVANE_FONT_NAME}"
          COMPONENT font)
endif()

configure_file("${_packaging_dir}/changelog.in" "${_generated_dir}/changelog" @ONLY)
tolvane_gzip("${_generated_dir}/changelog" "${_generated_dir}/changelog.gz")
install(FILES "${_generated_dir}/changelog.gz" DESTINATION share/doc/tolvane COMPONENT debian EXCLUDE_FROM_ALL)

# ---------------------------------------------------------------- Debian package

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tolvane)
set(CPACK_PACKAGE_VENDOR "The Tolvane developers")
set(CPACK_PACKAGE_CONTACT "${TOLVANE_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turn long screenshots into printable A4 PDF pages")
# One line a line of the control file, which Debian keeps within 80 columns.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
       "Tolvane turns long images - scrolling screenshots of web pages, chats and"
       "documents - into printable A4 PDF pages. It stacks the images, cuts the"
       "stack at quiet rows so that no line of text is sliced, lays the pieces one,"
       "two or three columns to a sheet with optional page numbers, and shows a"
       "live, zoomable preview in which every page break can be dragged. It exports"
       "or prints an image-only PDF, and speaks English, Simplified Chinese and"
       "Japanese.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Only what belongs in the package: everything but the bundled font, plus the Debian changelog.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};application;/"
                                 "${CMAKE_BINARY_DIR};${PROJECT_NAME};debian;/")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://tolvane.app/")
# dpkg-shlibdeps finds what the binaries link; what SDL opens at run time with
# dlopen it cannot see, so those are named here: the X11 libraries of SDL's
# X11 video driver; the Wayland client, cursor and EGL libraries, xkbcommon and
# libdecor with its drawing plugin for the Wayland driver and its window frame;
# D-Bus for the desktop portal's file chooser; and the PNG, JPEG and WebP
# decoders of SDL_image (libwebpdemux2 brings libwebp7).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "usr/${TOLVANE_PRIVATE_LIBDIR}")
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "fonts-noto-cjk, libx11-6, libxext6, libxcursor1, libxfixes3, libxi6, libxrandr2, libxss1, \
libwayland-client0, libwayland-cursor0, libwayland-egl1, libxkbcommon0, libdecor-0-0, \
libdecor-0-plugin-1-cairo | libdecor-0-plugin-1, \
libdbus-1-3, libpng16-16, libjpeg62-turbo, libwebpdemux2")
# Searchable exports read English with the first language data, and choose
# the languages of each piece by its script with the detection data; Chinese
# and Japanese text needs theirs too. dpkg-shlibdeps adds Tesseract's library.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "zenity | xdg-desktop-portal-gtk, tesseract-ocr-eng, tesseract-ocr-osd")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "tesseract-ocr-chi-sim, tesseract-ocr-jpn")
include(CPack)
