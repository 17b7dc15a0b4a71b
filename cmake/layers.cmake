# The project's libraries from the bottom up, each the one library of its folder: vandara_NAME is
# src/NAME/, made from every source there, and links only libraries before it here. A folder, a
# source, an include or a link that breaks this stops the configure with it named
# (cmake/layer_rules.cmake).
set(vandara_layers
  vandara_platform  # stand-ins for the PC
  vandara_control   # how procedures end and fail: passing control, the exit procedure, the error code
  vandara_values    # strings, fixed strings, dates, times, memory tables
  vandara_storage   # the record files over SQLite or PostgreSQL, the storage wait, text files
  vandara_forms     # forms and fields, the keyboard and its idle procedure, keycodes, colours
  vandara_serial    # the port driver COMM
  vandara_remote    # the screen mirror, the caller's I/O and keys, keyboard injection
  vandara_context   # what every subsystem takes from the session: globals, exits, trace, log
  vandara_data      # the record layouts and keys, the data files, NEXTID, the installer
  vandara_items     # the item transaction, the day counts, the item texts, the month grid
  vandara_sysop     # sysop menu, verify, purge, recurring events, bulletins, colour set-up
  vandara_feeds     # the calendar files and the imports of other calendars
  vandara_calendar  # the calendar's screens
  vandara_session)  # start-up, the program frame, the idle procedure, sign-on, session end

include(${CMAKE_CURRENT_LIST_DIR}/layer_rules.cmake)
