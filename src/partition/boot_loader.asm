; SPDX-License-Identifier: GPL-2.0-or-later
; The master boot record's loader: the first 446 bytes of the sector that FDISK builds.
;
; The BIOS loads sector 0 to 0000:7C00 and jumps there with DL = its drive number. The
; loader moves out of the way to 0000:0600, picks the active entry of the partition table,
; reads that partition's first sector to 0000:7C00 and jumps to it with DL = the drive and
; DS:SI (and BP) pointing at the entry in the relocated table, as partition boot sectors
; expect. It runs on any 8086; every failure prints one CP866 message and halts.
;
; Assembled with nasm at build time into the table the program embeds (boot_code.cpp).

        bits 16
        cpu 8086
LOADED          equ 0x7C00              ; where the BIOS puts us, and the partition's sector
RELOCATED       equ 0x0600
TABLE           equ RELOCATED + 446     ; the four 16-byte partition entries
SIGNATURE       equ 0xAA55              ; 55h, AAh at offset 510, read as a little-endian word
ATTEMPTS        equ 10
BACKUP_DISTANCE equ 6                   ; a FAT32 volume keeps a copy of its boot sector here
NO_SIGNATURE_COST equ 5                 ; attempts a readable sector without 55h AAh uses up

; Partition entry fields.
E_STATUS        equ 0                   ; 80h active; its value is the BIOS drive number
E_HEAD          equ 1
E_SECTOR        equ 2                   ; sector in bits 0-5, cylinder bits 8-9 in bits 6-7
E_TYPE          equ 4
E_FIRST         equ 8                   ; first sector, by LBA

        org RELOCATED

start:
        cli                             ; no interrupt while the stack moves
        xor ax, ax
        mov ss, ax
        mov sp, LOADED                  ; the stack grows down from just below 7C00h
        mov ds, ax
        mov es, ax
        sti
        cld
        mov si, LOADED
        mov di, RELOCATED
        mov cx, 256
        rep movsw
        jmp 0:relocated                 ; also sets CS = 0 for a BIOS that came via 07C0:0000

relocated:
        ; The first entry with bit 7 set is the boot entry; every other entry must be 00h.
        mov si, TABLE
        xor bp, bp                      ; no boot entry yet
        mov cx, 4
.entry:
        mov al, [si+E_STATUS]
        test al, al
        jz .next
        jns invalid_table               ; neither 00h nor active
        test bp, bp
        jnz invalid_table               ; a second active entry
        mov bp, si
.next:
        add si, 16
        loop .entry
        test bp, bp
        jnz choose_read
        int 0x18                        ; nothing active: the BIOS tries its next boot device
        jmp halt

invalid_table:
        mov si, msg_invalid_table
        jmp print_and_halt

        ; Types 0Ch (FAT32) and 0Eh (FAT16) are the LBA types, read by LBA when the BIOS has the
        ; disk-address-packet calls. Without them they are read by CHS like their kin 0Bh and
        ; 06h, which changes nothing else here. FAT32 (0Bh, 0Ch) has the backup boot sector.
choose_read:
        mov al, [bp+E_TYPE]
        cmp al, 0x0B
        je .fat32
        cmp al, 0x0C
        jne .not_fat32
.fat32:
        mov byte [fat32], 1
.not_fat32:
        cmp al, 0x0C
        je .probe
        cmp al, 0x0E
        jne read_attempt
.probe:
        mov ah, 0x41                    ; extensions installed?
        mov bx, 0x55AA
        mov dl, [bp+E_STATUS]
        int 0x13
        jc read_attempt
        cmp bx, 0xAA55
        jne read_attempt
        test cl, 1                      ; the packet calls (42h) are there
        jz read_attempt
        mov byte [by_lba], 1

        ; Ten attempts; FAT32 reads its backup sector in the last five.
read_attempt:
        xor di, di                      ; sectors past the partition's first
        cmp byte [fat32], 0
        je .where
        cmp byte [attempts], NO_SIGNATURE_COST
        ja .where
        mov di, BACKUP_DISTANCE
.where:
        mov dl, [bp+E_STATUS]
        cmp byte [by_lba], 0
        je .chs
        mov ax, [bp+E_FIRST]
        mov cx, [bp+E_FIRST+2]
        add ax, di
        adc cx, 0
        mov [packet_lba], ax
        mov [packet_lba+2], cx
        mov word [packet_count], 1      ; a failed call leaves the count it managed here
        mov si, packet
        mov ah, 0x42
        int 0x13
        jmp .read_done
.chs:
        ; Partitions start on a track's first sector, so the backup sector is 6 sectors on in
        ; the same track and the cylinder bits in CL's top two bits stay as they are.
        mov dh, [bp+E_HEAD]
        mov cx, [bp+E_SECTOR]           ; CL sector and cylinder bits 8-9, CH cylinder bits 0-7
        add cx, di
        mov bx, LOADED
        mov ax, 0x0201                  ; read one sector to ES:BX
        int 0x13
.read_done:
        jc .read_failed
        cmp word [LOADED+510], SIGNATURE
        jne .no_signature
        mov si, bp                      ; the entry, in the relocated table
        mov dl, [bp+E_STATUS]
        jmp 0:LOADED

.read_failed:
        mov word [failure], msg_load_error
        xor ax, ax                      ; reset the disk before the next attempt
        mov dl, [bp+E_STATUS]
        int 0x13
        mov al, 1
        jmp .used
.no_signature:
        mov word [failure], msg_missing_os
        mov al, NO_SIGNATURE_COST
.used:
        sub [attempts], al
        ja read_attempt                 ; neither used up nor overdrawn
        mov si, [failure]

        ; Prints the zero-terminated text at SI by teletype output, then halts.
print_and_halt:
        lodsb
        test al, al
        jz halt
        mov ah, 0x0E
        mov bx, 0x0007                  ; page 0, light grey
        int 0x10
        jmp print_and_halt
halt:
        hlt                             ; interrupts stay on, so Ctrl-Alt-Del still reboots
        jmp halt

; State of the attempts, changed in the relocated copy.
attempts:       db ATTEMPTS
fat32:          db 0
by_lba:         db 0
failure:        dw msg_load_error

; The disk address packet of INT 13h function 42h: one sector to 0000:7C00.
packet:         db 0x10, 0
packet_count:   dw 1
                dw LOADED, 0
packet_lba:     dd 0, 0

; "Неправильная таблица разделов"
msg_invalid_table:
        db 0x8D, 0xA5, 0xAF, 0xE0, 0xA0, 0xA2, 0xA8, 0xAB, 0xEC, 0xAD, 0xA0, 0xEF, 0x20, 0xE2
        db 0xA0, 0xA1, 0xAB, 0xA8, 0xE6, 0xA0, 0x20, 0xE0, 0xA0, 0xA7, 0xA4, 0xA5, 0xAB, 0xAE
        db 0xA2, 0
; "Ошибка при загрузке операционной системы"
msg_load_error:
        db 0x8E, 0xE8, 0xA8, 0xA1, 0xAA, 0xA0, 0x20, 0xAF, 0xE0, 0xA8, 0x20, 0xA7, 0xA0, 0xA3
        db 0xE0, 0xE3, 0xA7, 0xAA, 0xA5, 0x20, 0xAE, 0xAF, 0xA5, 0xE0, 0xA0, 0xE6, 0xA8, 0xAE
        db 0xAD, 0xAD, 0xAE, 0xA9, 0x20, 0xE1, 0xA8, 0xE1, 0xE2, 0xA5, 0xAC, 0xEB, 0
; "Операционная система не найдена"
msg_missing_os:
        db 0x8E, 0xAF, 0xA5, 0xE0, 0xA0, 0xE6, 0xA8, 0xAE, 0xAD, 0xAD, 0xA0, 0xEF, 0x20, 0xE1
        db 0xA8, 0xE1, 0xE2, 0xA5, 0xAC, 0xA0, 0x20, 0xAD, 0xA5, 0x20, 0xAD, 0xA0, 0xA9, 0xA4
        db 0xA5, 0xAD, 0xA0, 0

; Bytes 440-445 (the disk signature) stay zero, and so does the gap before them.
%if $ - $$ > 440
%error "the loader overruns the disk signature at offset 440"
%endif
        times 446 - ($ - $$) db 0
