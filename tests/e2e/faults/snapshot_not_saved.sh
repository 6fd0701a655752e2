#!/usr/bin/env bash
# A snapshot that cannot be written is said, with the reason, in a notification from the
# tray icon; the picture still reaches the clipboard and nothing is left in the folder.
# Where the desktop shows no notifications, the settings window's notice line says it.
# Cases: a file where the folder should be, a read-only folder, a full disk (the last two
# as mounts of this test's own, so they hold for root too).
source "$QUILLO_E2E_LIB/common.sh"
source "$(dirname "$0")/../shell/common_shell.sh"

overlay_show() {
    shell_toggle_and_expect shown
    OVERLAY_WIN=$(shell_overlay_window)
}
overlay_gone() { shell_overlay_gone; }
# overlay_drag X1 Y1 X2 Y2: a left-button drag in small steps, as a hand would make it.
overlay_drag() { e2e_drag "$1" "$2" "$3" "$4" 12; }

e2e_enter_private_mounts "$@"
e2e_init
e2e_need xclip xwininfo mount umount import convert
e2e_fresh_home
e2e_use_installed_quillo
e2e_start_xvfb 1280x800x24
e2e_start_compositor
shell_start_tray
NOTICES="$E2E_TMP/notifications.txt"
e2e_spawn notifications /usr/bin/python3 "$QUILLO_E2E_LIB/notifications.py" serve "$NOTICES"
NOTIFICATIONS_PID=$E2E_LAST_PID
e2e_wait_until 20 gdbus call --session --dest org.freedesktop.Notifications \
    --object-path /org/freedesktop/Notifications \
    --method org.freedesktop.Notifications.GetServerInformation ||
    e2e_fail "the notification stand-in did not come up"

mkdir -p "$XDG_CONFIG_HOME/Quillo"
echo '{"showWindowOnLaunch": false}' >"$XDG_CONFIG_HOME/Quillo/config.json"
e2e_start_quillo
e2e_wait_until 30 shell_tray_registered || e2e_fail "quillo did not reach the tray"

FOLDER="$HOME/Pictures/Quillo"
mkdir -p "$HOME/Pictures"

clipboard_has_image() {
    xclip -selection clipboard -t TARGETS -o 2>/dev/null | grep -x 'image/png' >/dev/null
}
notice_count() { wc -l <"$NOTICES"; }
notices_beyond() { (($(notice_count) > $1)); }

# snapshot_expect_notice REASON: one snapshot, then the notice naming REASON.
snapshot_expect_notice() {
    local reason=$1 before
    before=$(notice_count)
    printf 'not an image' | xclip -selection clipboard
    overlay_show
    xdotool key 5
    overlay_drag 200 200 420 360
    e2e_wait_until 20 notices_beyond "$before" ||
        e2e_fail "no notification for a snapshot that could not be saved ($reason)"
    local line
    line=$(tail -n 1 "$NOTICES")
    [[ $line == "Quillo"$'\t'"截图没有保存到 ~/Pictures/Quillo："*"$reason"*"图片已复制到剪贴板。" ]] ||
        e2e_fail "unexpected notification: $line"
    e2e_wait_until 20 clipboard_has_image || e2e_fail "the picture did not reach the clipboard ($reason)"
    # The overlay came back, with nothing saved anywhere near.
    e2e_wait_until 20 e2e_window_shown "$OVERLAY_WIN" || e2e_fail "the overlay did not come back"
    if find "$HOME/Pictures" -name '*.png' | grep . >/dev/null; then
        e2e_fail "a picture was written: $(find "$HOME/Pictures" -name '*.png')"
    fi
    xdotool key Escape
    e2e_wait_until 20 overlay_gone || e2e_fail "Esc did not end the annotation"
    e2e_log "said: $line"
}

# A file where the folder should be.
echo "not a folder" >"$FOLDER"
snapshot_expect_notice "同名的文件"
rm -f "$FOLDER"

# A read-only folder.
mkdir -p "$FOLDER"
mount -t tmpfs -o ro,size=64k tmpfs "$FOLDER" || e2e_skip "cannot mount a tmpfs here"
snapshot_expect_notice "只读"
umount "$FOLDER"

# A full disk: one page, taken.
mount -t tmpfs -o size=4k tmpfs "$FOLDER" || e2e_skip "cannot mount a tmpfs here"
head -c 4096 /dev/zero >"$FOLDER/filler" 2>/dev/null || true
snapshot_expect_notice "磁盘空间不足"
find "$FOLDER" -name '*.png' | grep . >/dev/null && e2e_fail "a part of a picture is left"
umount "$FOLDER"

# And once the folder is fine again, a snapshot is saved without a word.
before=$(notice_count)
overlay_show
xdotool key 5
overlay_drag 200 200 420 360
e2e_wait_until 20 bash -c "ls '$FOLDER'/*.png" || e2e_fail "no picture saved in a usable folder"
((before == $(notice_count))) || e2e_fail "a saved snapshot was reported: $(tail -n 1 "$NOTICES")"
e2e_wait_until 20 e2e_window_shown "$OVERLAY_WIN" || e2e_fail "the overlay did not come back"
xdotool key Escape
e2e_wait_until 20 overlay_gone || e2e_fail "Esc did not end the annotation"

# A tray whose desktop shows no notifications: the notice waits in the settings window.
e2e_stop "$NOTIFICATIONS_PID"
e2e_wait_until 20 e2e_not gdbus call --session --dest org.freedesktop.Notifications \
    --object-path /org/freedesktop/Notifications \
    --method org.freedesktop.Notifications.GetServerInformation ||
    e2e_fail "the notification stand-in did not go"
rm -rf "$FOLDER"
echo "not a folder" >"$FOLDER"
overlay_show
xdotool key 5
overlay_drag 200 200 420 360
e2e_wait_until 20 clipboard_has_image || e2e_fail "the picture did not reach the clipboard"
xdotool key Escape
e2e_wait_until 20 overlay_gone || e2e_fail "Esc did not end the annotation"
timeout 30 "$QUILLO_BIN" --settings || e2e_fail "--settings failed"
e2e_wait_until 30 shell_settings_shown || e2e_fail "the settings window did not open"
# The notice line's red warning sign and text, under the header's application icon.
red_pixels() {
    local shot="$E2E_TMP/settings.png"
    import -window "$(shell_settings_window)" "$shot" 2>/dev/null || { echo -1; return; }
    convert "$shot" -alpha off -gravity North -crop 0x180+0+115 +repage -fuzz 10% \
        -fill black +opaque '#ff3b30' -fill white -opaque '#ff3b30' \
        -format '%[fx:round(mean*w*h)]' info:
}
notice_shown() { (($(red_pixels) > 10)); }
e2e_wait_until 20 notice_shown || e2e_fail "the settings window shows no notice line"
e2e_running "$QUILLO_PID" || e2e_fail "quillo ended"
e2e_log "PASS"
