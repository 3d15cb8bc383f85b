# AES-128, the CCM forms, the IV block, key settings and image encryption.
velmora_add_test(test_crypto_aes_ccm
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_crypto_aes_ccm.cpp
  LIBS velmora_image OpenSSL::Crypto)
velmora_add_test(test_crypto_ivblock
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_crypto_ivblock.cpp
  LIBS velmora_image)
velmora_add_test(test_crypto_keysettings
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_crypto_keysettings.cpp
  LIBS velmora_image)
velmora_add_test(test_crypto_imageencrypt
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_crypto_imageencrypt.cpp
  LIBS velmora_image)
target_compile_definitions(test_crypto_imageencrypt PRIVATE
  CRYPTO_FIXTURES="${CMAKE_CURRENT_LIST_DIR}/fixtures/crypto")
velmora_add_test(test_crypto_window
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_crypto_window.cpp
  LIBS velmora_window)
# Printed figures only; never run by CTest.
velmora_add_benchmark(bench_crypto
  SOURCES ${CMAKE_SOURCE_DIR}/tests/bench/bench_crypto.cpp
  LIBS velmora_image OpenSSL::Crypto)
# Security key files.
velmora_add_test(test_keyfiles
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_keyfiles.cpp
  LIBS velmora_image velmora_flash OpenSSL::Crypto)
if(TARGET velmora_sim)
  velmora_add_test(test_keyfiles_run
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_keyfiles_run.cpp
    LIBS velmora_window velmora_console velmora_sim)
  target_compile_definitions(test_keyfiles_run PRIVATE TEBRIX_EXE="$<TARGET_FILE:tebrix>")
  add_dependencies(test_keyfiles_run tebrix)
endif()
