# Shared components: the palette, the status vocabulary, icons, fonts and the QML building blocks.
# Paths are relative to src/ui.
list(APPEND ORVANE_CORE_SOURCES
  components/theme.h components/theme.cpp
  components/statusvocabulary.h components/statusvocabulary.cpp
  components/displaytext.h components/displaytext.cpp
  components/fieldrules.h components/fieldrules.cpp
)
list(APPEND ORVANE_UI_SOURCES
  qmlregistration.h
  components/symbols.h components/symbols.cpp
  components/symbolimage.h components/symbolimage.cpp
  components/appfonts.h components/appfonts.cpp
  components/installedfaces.h components/installedfaces.cpp
  components/qmlstatusvocabulary.h components/qmlstatusvocabulary.cpp
  components/accessibleitems.h components/accessibleitems.cpp
  components/promptframe.h components/promptframe.cpp
  components/deferredcall.h components/deferredcall.cpp
  components/svgimageprovider.h components/svgimageprovider.cpp
)
list(APPEND ORVANE_QML_FILES
  components/Icon.qml
  components/ScreenBackground.qml
  components/Card.qml
  components/PrimaryButton.qml
  components/OrvaneField.qml
  components/FieldLabel.qml
  components/InlineError.qml
  components/BrandHeader.qml
  components/StatusBadge.qml
  components/NavigationBar.qml
  components/LinkButton.qml
  components/FocusRing.qml
  components/ButtonBase.qml
  components/PullToRefresh.qml
  components/Spinner.qml
  components/Divider.qml
  components/FormScreen.qml
  components/InfoLine.qml
  components/PasswordHint.qml
  components/LoadFailure.qml
  components/Announcer.qml
)
list(APPEND ORVANE_UI_RESOURCES
  components/AppLogo.svg
)

# Icons and fonts are added to the module once it exists.
function(orvane_components_resources target)
  set(icons_dir ${PROJECT_SOURCE_DIR}/third_party/icons)
  file(STRINGS ${icons_dir}/symbols.tsv symbol_lines REGEX "^[^#]")
  set(icon_files ${icons_dir}/symbols.tsv ${icons_dir}/tabler/LICENSE)
  foreach(line IN LISTS symbol_lines)
    string(REGEX REPLACE "^[^\t]+\t" "" file "${line}")
    list(APPEND icon_files ${icons_dir}/tabler/${file})
  endforeach()
  qt_add_resources(${target} orvane_icons PREFIX /orvane/icons BASE ${icons_dir} FILES ${icon_files})

  # The typefaces come from Debian's fonts-inter and fonts-jetbrains-mono (see scripts/deps); only
  # the faces the screens use (AppFonts::load registers each one at start).
  set(font_files)
  foreach(font Inter-Regular.otf Inter-Medium.otf Inter-SemiBold.otf Inter-Bold.otf
               JetBrainsMono-Medium.ttf JetBrainsMono-SemiBold.ttf JetBrainsMono-Bold.ttf)
    find_file(ORVANE_FONT_${font} ${font} PATHS /usr/share/fonts/opentype/inter /usr/share/fonts/truetype/jetbrains-mono
              NO_DEFAULT_PATH)
    if(NOT ORVANE_FONT_${font})
      message(FATAL_ERROR "Font ${font} not found: install fonts-inter and fonts-jetbrains-mono (scripts/deps)")
    endif()
    set_source_files_properties(${ORVANE_FONT_${font}} PROPERTIES QT_RESOURCE_ALIAS ${font})
    list(APPEND font_files ${ORVANE_FONT_${font}})
  endforeach()
  set(licences ${CMAKE_CURRENT_SOURCE_DIR}/components/fonts/LICENSE-Inter.txt
               ${CMAKE_CURRENT_SOURCE_DIR}/components/fonts/LICENSE-JetBrainsMono.txt)
  # Uncompressed: AppFonts registers the faces in place.
  qt_add_resources(${target} orvane_fonts PREFIX /orvane/fonts BASE ${CMAKE_CURRENT_SOURCE_DIR}/components/fonts
                   FILES ${font_files} ${licences} OPTIONS --no-compress)
endfunction()
list(APPEND ORVANE_UI_POST_HOOKS orvane_components_resources)

# Desktop Linux draws text through fontconfig: installedfaces.cpp keeps the system's copies of
# the bundled families out of its lookups.
function(orvane_components_fontconfig target)
  if(UNIX AND NOT APPLE AND NOT ANDROID)
    # GLOBAL: the static module passes it on to every program that links it.
    find_package(Fontconfig REQUIRED GLOBAL)
    target_link_libraries(${target} PRIVATE Fontconfig::Fontconfig)
    target_compile_definitions(${target} PRIVATE ORVANE_HAVE_FONTCONFIG=1)
  endif()
endfunction()
list(APPEND ORVANE_UI_POST_HOOKS orvane_components_fontconfig)
