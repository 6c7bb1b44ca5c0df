# The script that tells documents their notification permission
# (src/host/policy/notification_permission.js), embedded into the host layer
# (ph::generated::kNotificationPermissionScript).
ph_embed_file(host ph_gen_notification_permission ${CMAKE_SOURCE_DIR}/src/host/policy/notification_permission.js
              kNotificationPermissionScript)
