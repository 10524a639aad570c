; SPDX-License-Identifier: GPL-2.0-or-later
; A partition boot sector for the boot tests: shows what the master boot record handed over.
;
; Prints one line by teletype output, then halts:
;   VORN-PROBE <copy> DL=80 SI=07BE STATUS=80 FIRST=0000003F
; <copy> is the letter at offset COPY_TAG (the tests put P in the partition's first sector and
; B in its backup 6 sectors further on); STATUS and FIRST are the entry's status byte and
; first-sector field read through SI, which show that SI points at a partition entry.

        bits 16
        cpu 8086
        org 0x7C00

COPY_TAG equ 3                          ; offset of the copy letter in this sector

start:
        jmp short main
        nop
copy:   db 'P'

main:
        xor ax, ax
        mov es, ax                      ; DS stays as the loader left it (0): SI is DS-based
        mov [cs:drive], dl
        mov [cs:entry], si
        push cs
        pop ds
        mov si, text_head
        call print
        mov al, [copy]
        call put
        mov si, text_dl
        call print
        mov al, [drive]
        call hex8
        mov si, text_si
        call print
        mov ax, [entry]
        call hex16
        mov bx, [entry]
        mov si, text_status
        call print
        mov al, [bx]
        call hex8
        mov si, text_first
        call print
        mov ax, [bx+10]
        call hex16
        mov ax, [bx+8]
        call hex16
        mov si, text_end
        call print
.halt:
        hlt
        jmp .halt

hex16:                                  ; AX as four hex digits
        push ax
        mov al, ah
        call hex8
        pop ax
hex8:                                   ; AL as two hex digits
        push ax
        mov cl, 4
        shr al, cl
        call hex4
        pop ax
hex4:
        and al, 0x0F
        add al, '0'
        cmp al, '9'
        jbe put
        add al, 'A' - '9' - 1
put:
        push bx
        mov ah, 0x0E
        mov bx, 0x0007
        int 0x10
        pop bx
        ret

print:                                  ; the zero-terminated text at DS:SI
        lodsb
        test al, al
        jz .done
        call put
        jmp print
.done:
        ret

drive:  db 0
entry:  dw 0
text_head:   db 'VORN-PROBE ', 0
text_dl:     db ' DL=', 0
text_si:     db ' SI=', 0
text_status: db ' STATUS=', 0
text_first:  db ' FIRST=', 0
text_end:    db ' END', 13, 10, 0

%if copy - start != COPY_TAG
%error "the copy letter moved"
%endif
        times 510 - ($ - $$) db 0
        dw 0xAA55
