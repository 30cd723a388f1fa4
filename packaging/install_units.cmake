# Runs at install time: fills in the programs' folder of the prefix being installed to and
# installs the systemd user units (DESTDIR and the install manifest are honoured).
set(bindir "${BEXOL_INSTALL_BINDIR}")
if(NOT IS_ABSOLUTE "${bindir}")
  set(bindir "${CMAKE_INSTALL_PREFIX}/${bindir}")
endif()
# One staging folder per destination, so two installations at once never share a file.
string(MD5 key "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(staging "${BEXOL_UNIT_STAGING_DIR}/${key}")
set(BEXOL_BINDIR "${bindir}")
set(units)
foreach(unit bexol-loop@.service bexol-one-stop@.service)
  configure_file("${BEXOL_UNIT_SOURCE_DIR}/${unit}.in" "${staging}/${unit}" @ONLY)
  list(APPEND units "${staging}/${unit}")
endforeach()
configure_file("${BEXOL_UNIT_SOURCE_DIR}/bexol-one-stop@.timer" "${staging}/bexol-one-stop@.timer" COPYONLY)
list(APPEND units "${staging}/bexol-one-stop@.timer")
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${BEXOL_SYSTEMD_USER_UNIT_DIR}" TYPE FILE FILES ${units})
