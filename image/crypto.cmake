# AES-128 (OpenSSL libcrypto), the two CCM forms, the IV block, key settings and the
# image encryption; the window's slots for them.
list(APPEND IMAGE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/aes128.cpp ${CMAKE_CURRENT_LIST_DIR}/aes128.h
  ${CMAKE_CURRENT_LIST_DIR}/ccm.cpp ${CMAKE_CURRENT_LIST_DIR}/ccm.h
  ${CMAKE_CURRENT_LIST_DIR}/ivblock.cpp ${CMAKE_CURRENT_LIST_DIR}/ivblock.h
  ${CMAKE_CURRENT_LIST_DIR}/keysettings.cpp ${CMAKE_CURRENT_LIST_DIR}/keysettings.h
  ${CMAKE_CURRENT_LIST_DIR}/seckeys.cpp ${CMAKE_CURRENT_LIST_DIR}/seckeys.h
  ${CMAKE_CURRENT_LIST_DIR}/imageencrypt.cpp ${CMAKE_CURRENT_LIST_DIR}/imageencrypt.h
  ${CMAKE_CURRENT_LIST_DIR}/keyfiles.cpp ${CMAKE_CURRENT_LIST_DIR}/keyfiles.h)
list(APPEND IMAGE_WINDOW_SOURCES ${CMAKE_CURRENT_LIST_DIR}/velmora_crypto.cpp
  ${CMAKE_CURRENT_LIST_DIR}/velmora_keyfiles.cpp)
