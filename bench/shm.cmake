# Registry: listing 64 live slots against a memcpy of the same records.
lil_bench(shm_bench SOURCES shm_listing_bench.cpp LIBS vuvir_shm)
