# What an installation holds beside the executables: the engines' resource
# folder (found by the rule <bin>/../share/orvane-tile-converter), the desktop
# entry and the icons, named by ORVANE_APP_ID.
set(resource_dest share/orvane-tile-converter)

# The engines. Symbolic links inside the Python environment are installed as
# links; executables keep their mode. The engine installers' stamps and
# half-made staging folders stay behind.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/binaries
        DESTINATION ${resource_dest} USE_SOURCE_PERMISSIONS OPTIONAL
        PATTERN "*.orvane-stamp" EXCLUDE
        REGEX "/resources/binaries/\\.[^/]+$" EXCLUDE)

# The point-cloud script, from the sources.
install(FILES ${CMAKE_SOURCE_DIR}/src/pointcloud/ov_pointcloud.py DESTINATION ${resource_dest}/py)

configure_file(${CMAKE_CURRENT_LIST_DIR}/app.desktop.in ${CMAKE_BINARY_DIR}/${ORVANE_APP_ID}.desktop @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/${ORVANE_APP_ID}.desktop DESTINATION share/applications)

set(icon_dir ${CMAKE_SOURCE_DIR}/resources/icons)
foreach(size IN ITEMS 32x32 128x128)
  install(FILES ${icon_dir}/${size}.png DESTINATION share/icons/hicolor/${size}/apps RENAME ${ORVANE_APP_ID}.png)
endforeach()
install(FILES ${icon_dir}/128x128@2x.png DESTINATION share/icons/hicolor/256x256/apps RENAME ${ORVANE_APP_ID}.png)
