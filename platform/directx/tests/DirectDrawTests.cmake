# The DirectDraw tests, under the window layer's headless screen and test driver.
foreach(topic ZxSurfaceFormatTest ZxBltTest ZxPresenterTest ZxMachineTest ZxDisplayModeTest ZxMachineThreadTest)
  if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/${topic}.cpp)
    halvorn_add_test(directx_${topic} LABEL directx SOURCES ${CMAKE_CURRENT_LIST_DIR}/${topic}.cpp
      LIBS halvorn_ddraw)
    target_include_directories(directx_${topic} PRIVATE ${CMAKE_CURRENT_LIST_DIR}
      ${PROJECT_SOURCE_DIR}/platform/win32/tests)
    add_dependencies(directx_${topic} halvorn_ddraw)
  endif()
endforeach()
