# The soak run of bench/soak.sh: many whole-program runs in a row, measured from outside.
add_executable(soak_runner soak_runner.cpp)
target_link_libraries(soak_runner PRIVATE zelkor_options)
