# The user-interface loop: how fast a message posted by a worker reaches its handler, and what
# processor time the loop costs while it waits for timers.
zelkor_bench(bench_ui SOURCES bench_ui.cpp DEPENDS zelkor_ui)
