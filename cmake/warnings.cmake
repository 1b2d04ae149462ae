# Warnings on in the project's own code. They are errors only where asked
# for (QZ_WERROR, which the test command turns on): a user's or a packager's
# build, of any type, with any generator or a newer compiler, never fails on one.

function(qz_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 $<$<BOOL:${QZ_WERROR}>:/WX>)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow
                                             $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor>
                                             -Wcast-align -Wnull-dereference
                                             $<$<BOOL:${QZ_WERROR}>:-Werror>)
  endif()
endfunction()
