# talvexview's check for a display before the toolkit starts, and its test.
find_package(X11 REQUIRED)
target_sources(talvexview PRIVATE ${CMAKE_CURRENT_LIST_DIR}/display_check.cpp)
target_link_libraries(talvexview PRIVATE X11::xcb)

if(BUILD_TESTING)
  add_test(NAME talvexview_no_display
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/tests/no_display_test.sh $<TARGET_FILE:talvexview>)
  set_tests_properties(talvexview_no_display PROPERTIES TIMEOUT 120 LABELS window)
endif()
